// The list of recordings already in the unit directory, with the key that
// ties the files of one recording together.
#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/tree/choices.h"
#include "movan/unit/entry_times.h"
#include "movan/unit/unit.h"
#include "platform/fs/file_api.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::AtoI;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// "DIST.DAT" in any case of its ASCII letters.
bool IsDistData(const std::string& name) {
  static constexpr char kDist[] = "DIST.DAT";
  if (name.size() != sizeof kDist - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != kDist[i]) return false;
  }
  return true;
}

// The sequence field of characters 7 and 8: two digits, or from 100 on a
// letter for the tens ("A" 10 tens) and a digit.
int SequenceField(char tens, char ones) {
  if (!IsDigit(ones)) return 0;
  if (IsDigit(tens)) return (tens - '0') * 10 + (ones - '0');
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(tens)));
  if (upper >= 'A' && upper <= 'Z') return (upper - 'A' + 10) * 10 + (ones - '0');
  return 0;
}

MVEntry LocalEntry(const std::string& name, short kind, std::string key) {
  MVEntry e;
  e.fileName = name;
  e.kind = kind;
  e.key = std::move(key);
  if (kind == 3) {
    if (MVDolvHeader* header = MVDolv_ReadBinaryHeader(name)) {
      e.date = MVEntry_DateText(header->year % 100, header->month, header->day);
      e.time = MVEntry_TimeText(header->hour, header->minute, header->second, header->millisecond);
      e.recordNumber = header->number;
      e.trigger = "Undefined";
      MVDolv_FreeBinaryHeader(header);
    }
  }
  return e;
}

}  // namespace

std::string MVUnit_KeyOfName(const std::string& name, short kind) {
  if (kind == 3) {
    std::string digits;
    for (size_t i = 0; i < name.size() && i < 13; ++i) {
      if (IsDigit(name[i])) digits += name[i];
    }
    return digits;
  }
  const bool sixDigits = name.size() >= 6 && std::all_of(name.begin(), name.begin() + 6, IsDigit);
  if (sixDigits) {
    const std::string date = name.substr(0, 6);
    if (name.size() > 6 && name[6] == '_') {
      const size_t second = name.find('_', 7);
      if (second == std::string::npos) return date + "999";
      const size_t dot = name.find('.', second + 1);
      const std::string number = name.substr(second + 1, dot == std::string::npos ? std::string::npos : dot - second - 1);
      // A number is written with three digits at least, as the remote list
      // writes it, so the same recording has the same key on both sides.
      const bool digits = !number.empty() && std::all_of(number.begin(), number.end(), IsDigit);
      if (digits && number.size() < 3) return date + std::string(3 - number.size(), '0') + number;
      return date + number;
    }
    const char tens = name.size() > 6 ? name[6] : '0';
    const char ones = name.size() > 7 ? name[7] : '0';
    return date + MVEntry_ZeroPadded(SequenceField(tens, ones), 3);
  }
  if (kind == 1 || kind == 2) {
    MVEntry e;
    if (MVEntry_FromNativeHeader(WithoutExtension(name) + ".ZTH", e)) return e.date + MVEntry_ZeroPadded(e.recordNumber, 3);
    return WithoutExtension(name);
  }
  if (kind == 9 || kind == 11) return WithoutExtension(name);
  std::string digits;
  for (char c : name) {
    if (IsDigit(c)) digits += c;
  }
  return digits;
}

void MVUnit_SortList(std::vector<MVEntry>& list) {
  if (list.size() < 2) return;
  auto newer = [&](size_t a, size_t b) { return list[a].key > list[b].key; };
  // Entries are large: the order is found on their positions, and each
  // entry is moved once.
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (std::is_sorted(order.begin(), order.end(), newer)) return;
  std::stable_sort(order.begin(), order.end(), newer);
  std::vector<MVEntry> sorted;
  sorted.reserve(list.size());
  for (size_t i : order) sorted.push_back(std::move(list[i]));
  list.swap(sorted);
}

std::vector<MVEntry> MVUnit_ListLocalFiles() {
  // One pass over the directory gives what a search per pattern gives: a
  // name enters the list once for every pattern it matches, the patterns'
  // lists in this order.
  static const struct {
    const char* pattern;
    short kind;
  } kPatterns[] = {{"R*.*", 3}, {"*.ZTX", 1}, {"*.ZTH", 2}, {"*.KLF", 4}, {"*.CFG", 9}, {"*.DAT", 11}};
  // The extension patterns exclude each other: once a name matched one, the
  // later ones are not tried.
  constexpr int kFirstExtension = 1;
  struct Found {
    std::string key, name;
    short kind;
  };
  std::vector<std::string> byPattern[6];
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA("*", &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string name = found.cFileName;
      if (IsDistData(name)) continue;
      for (int p = 0; p < 6; ++p) {
        if (!tqv::fs::MatchWildcard(kPatterns[p].pattern, name)) continue;
        byPattern[p].push_back(name);
        if (p >= kFirstExtension) break;
      }
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  // The order is found on names and keys; the (large) entries are made
  // once, in their place.
  std::vector<Found> names;
  for (int p = 0; p < 6; ++p) {
    for (std::string& name : byPattern[p]) {
      std::string key = MVUnit_KeyOfName(name, kPatterns[p].kind);
      names.push_back({std::move(key), std::move(name), kPatterns[p].kind});
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const Found& a, const Found& b) { return a.key > b.key; });
  std::vector<MVEntry> list;
  list.reserve(names.size());
  for (Found& f : names) list.push_back(LocalEntry(f.name, f.kind, std::move(f.key)));
  return list;
}
