// Reading print lists.
#include "zentrix/app/zx_print_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/fs/path.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"

namespace {

constexpr size_t kLineSize = 100;  // lines are read in pieces of at most 99 characters

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Word {
  size_t start;
  std::string text;
};

std::vector<Word> Words(const std::string& line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    size_t b = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words.push_back({b, line.substr(b, i - b)});
  }
  return words;
}

bool IsHeaderSwitch(const std::string& w) { return w == "-h" || w == "-H"; }

// The entry of one line, or false when the line is none.
bool ParseLine(std::string line, ZXprintEntry& out) {
  // The "!" cut comes before the "-p" test, so a "-p" that appears only inside a comment does not
  // make the line an entry.
  size_t comment = line.find('!');
  if (comment != std::string::npos) line.resize(comment);
  // Any "-p" or "-P" anywhere in the line qualifies, even inside a word; the switch word itself is
  // not checked, only the word positions count.
  if (line.find("-p") == std::string::npos && line.find("-P") == std::string::npos) return false;
  std::vector<Word> words = Words(line);
  // Example: "-p -h D:\REC\A B.DAT" has "-h" as the second word, so the name starts at the third
  // word and is "D:\REC\A B.DAT", blank included; "-p D:\x.dat" takes its name from the second
  // word.
  bool header = (words.size() > 0 && IsHeaderSwitch(words[0].text)) || (words.size() > 1 && IsHeaderSwitch(words[1].text));
  size_t nameWord = header ? 2 : 1;
  if (words.size() <= nameWord) return false;
  // The name runs to the end of the line: folders may hold blanks.
  std::string name = line.substr(words[nameWord].start);
  while (!name.empty() && (IsBlank(name.back()) || name.back() == '\r')) name.pop_back();
  ZXpathSplit(out.path, name);
  int format = ZX_FMT_UNKNOWN;
  // A name whose format ZXformatOfName cannot tell makes the line no entry, so it is dropped
  // rather than kept with an unknown format.
  if (ZXformatOfName(out.path.fileName, format) != 0) return false;
  out.path.format = format;
  out.header = header ? 1 : 0;
  return true;
}

// Removes at most one trailing separator.
std::string FolderWithoutFinalSeparator(std::string folder) {
  if (!folder.empty() && tqv::fs::IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

}  // namespace

// Example: "C:\REC\A" and "D:/REC/A" both become "\REC\A" and "/REC/A" after the drive part;
// separators match by position whatever their kind, other characters must match exactly (case
// included), and the rest "REC\A" holds a folder, so the result is true. "C:\" against "D:\" gives
// false, and so does any folder without a separator.
bool ZXprintSameFolderOtherDrive(std::string_view a, std::string_view b) {
  auto afterDrive = [](std::string_view s) -> std::string_view {
    for (size_t i = 0; i < s.size(); ++i)
      if (tqv::fs::IsSeparator(s[i])) return s.substr(i);
    return {};
  };
  std::string_view ra = afterDrive(a), rb = afterDrive(b);
  if (ra.empty() || rb.empty() || ra.size() != rb.size()) return false;
  for (size_t i = 0; i < ra.size(); ++i) {
    bool sepA = tqv::fs::IsSeparator(ra[i]), sepB = tqv::fs::IsSeparator(rb[i]);
    if (sepA != sepB || (!sepA && ra[i] != rb[i])) return false;
  }
  // At least one folder below the drive part: more than the bare separator.
  std::string_view rest = ra.substr(1);
  return rest.find_first_not_of("\\/") != std::string_view::npos;
}

std::string ZXprintSortKey(const ZXprintEntry& entry) {
  const std::string& name = entry.path.fileName;
  // Parts that start past the end of a short name come out empty, and parts that run past the end
  // are shortened. For a recorder name "X1234567YZ89.REC" the key is "123456" + "Z8".
  auto part = [&](size_t from, size_t count) { return from < name.size() ? name.substr(from, count) : std::string(); };
  switch (entry.path.format) {
    case ZX_FMT_BINREC: return part(1, 6) + part(9, 2);
    case ZX_FMT_NATIVE: return part(0, 8);
    default: return name;
  }
}

void ZXmainReadList(std::string_view fileName, std::vector<ZXprintEntry>& entries) {
  entries.clear();
  ZXpath list;
  ZXpathSplit(list, fileName);
  std::FILE* f = ZXpathOpen(list, "r");
  if (f == nullptr) return;
  std::string line;
  while (ZXlineRead(line, kLineSize, f)) {
    ZXprintEntry e;
    if (!ParseLine(line, e)) continue;
    // Only a new native entry is matched, against any earlier entry with the same file name. The
    // earlier entry keeps its place and header flag and takes the new folder without its final
    // separator; the new line is dropped.
    auto same = std::find_if(entries.begin(), entries.end(), [&](const ZXprintEntry& earlier) {
      return e.path.format == ZX_FMT_NATIVE && earlier.path.fileName == e.path.fileName &&
             ZXprintSameFolderOtherDrive(earlier.path.directory, e.path.directory);
    });
    if (same != entries.end()) {
      same->path.directory = FolderWithoutFinalSeparator(e.path.directory);
      continue;
    }
    entries.push_back(std::move(e));
  }
  std::fclose(f);
  // Keys are compared as strings, in descending order; the stable sort keeps entries with equal
  // keys in the order of the file.
  std::stable_sort(entries.begin(), entries.end(), [](const ZXprintEntry& a, const ZXprintEntry& b) {
    return ZXprintSortKey(a) > ZXprintSortKey(b);
  });
}
