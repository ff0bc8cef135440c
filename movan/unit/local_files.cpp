// The list of recordings already in the unit directory, with the key that
// ties the files of one recording together.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/tree/choices.h"
#include "movan/unit/entry_times.h"
#include "movan/unit/unit.h"
#include "platform/fs/file_api.h"
#include "platform/text/letter_case.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::AtoI;
using tqv::text::Format;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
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

MVEntry LocalEntry(const std::string& name, short kind) {
  MVEntry e;
  e.fileName = name;
  e.kind = kind;
  e.key = MVUnit_KeyOfName(name, kind);
  if (kind == 3) {
    if (MVDolvHeader* header = MVDolv_ReadBinaryHeader(name)) {
      e.date = Format("%02d%02d%02d", header->year % 100, header->month, header->day);
      e.time = Format("%02d:%02d:%02d.%03d", header->hour, header->minute, header->second, header->millisecond);
      e.recordNumber = header->number;
      e.trigger = "Undefined";
      MVDolv_FreeBinaryHeader(header);
    }
  }
  return e;
}

// ",," in a line, or a revision year in its third field: day/month/year.
bool DayFirst(const std::string& firstLine) {
  if (firstLine.find(",,") != std::string::npos) return true;
  return !MVChoices_Field(firstLine, 2).empty();
}

std::string UpToBang(const std::string& text) { return text.substr(0, text.find('!')); }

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
    return date + Format("%03d", SequenceField(tens, ones));
  }
  if (kind == 1 || kind == 2) {
    MVEntry e;
    if (MVEntry_FromNativeHeader(WithoutExtension(name) + ".ZTH", e)) return e.date + Format("%03d", e.recordNumber);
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
  std::stable_sort(list.begin(), list.end(), [](const MVEntry& a, const MVEntry& b) { return a.key > b.key; });
}

std::vector<MVEntry> MVUnit_ListLocalFiles() {
  // One pass over the directory gives what a search per pattern gives: a
  // name enters the list once for every pattern it matches, the patterns'
  // lists in this order.
  static const struct {
    const char* pattern;
    short kind;
  } kPatterns[] = {{"R*.*", 3}, {"*.ZTX", 1}, {"*.ZTH", 2}, {"*.KLF", 4}, {"*.CFG", 9}, {"*.DAT", 11}};
  std::vector<MVEntry> byPattern[6];
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA("*", &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string name = found.cFileName;
      if (tqv::text::UpperAscii(name) == "DIST.DAT") continue;
      for (int p = 0; p < 6; ++p) {
        if (tqv::fs::MatchWildcard(kPatterns[p].pattern, name)) byPattern[p].push_back(LocalEntry(name, kPatterns[p].kind));
      }
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  std::vector<MVEntry> list;
  for (auto& entries : byPattern) {
    for (MVEntry& e : entries) list.push_back(std::move(e));
  }
  MVUnit_SortList(list);
  return list;
}

bool MVUnit_ReadComtradeTimes(const std::string& cfgName, MVEntry& entry) {
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(cfgName, lines) || lines.size() < 2) return false;
  const bool dayFirst = DayFirst(lines[0].text);
  const size_t at = static_cast<size_t>(AtoI(MVChoices_Field(lines[1].text, 0))) + 7;
  if (at < 1 || at > lines.size()) return false;
  const std::string stamp = lines[at - 1].text;
  const std::string date = MVChoices_Field(stamp, 0);
  const std::string time = MVChoices_Field(stamp, 1);
  int d[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t slash = date.find('/', start);
    d[i] = AtoI(date.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const int day = dayFirst ? d[0] : d[1];
  const int month = dayFirst ? d[1] : d[0];
  entry.date = Format("%02d%02d%02d", d[2] % 100, month, day);
  int hour = AtoI(time.substr(0, 2 < time.size() ? 2 : time.size()));
  int minute = time.size() > 4 ? AtoI(time.substr(3, 2)) : 0;
  int second = time.size() > 7 ? AtoI(time.substr(6, 2)) : 0;
  std::string fraction = time.size() > 9 ? time.substr(9) : "";
  fraction = (fraction + "000").substr(0, 3);
  entry.time = Format("%02d:%02d:%02d.%03d", hour, minute, second, AtoI(fraction));
  std::vector<MVListLine> hdr;
  const size_t dot = cfgName.rfind('.');
  const std::string hdrName = (dot == std::string::npos ? cfgName : cfgName.substr(0, dot)) + ".hdr";
  if (MVFile_ReadLines(hdrName, hdr) && !hdr.empty() && hdr[0].text.find("Time=") != std::string::npos) {
    for (const MVListLine& l : hdr) {
      const std::string& t = l.text;
      if (t.rfind("Trig=", 0) == 0) entry.trigger = UpToBang(t.substr(5));
      else if (t.rfind("Recording=", 0) == 0) entry.recordNumber = AtoI(UpToBang(t.substr(10)));
      else if (t.rfind("FaultLocLoop=", 0) == 0) entry.faultLoop = UpToBang(t.substr(13));
      else if (t.rfind("FaultLocDist=", 0) == 0) entry.faultDistance = UpToBang(t.substr(13));
    }
  }
  return true;
}
