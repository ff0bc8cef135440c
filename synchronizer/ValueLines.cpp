/*
 * Cuts value-file parameter lines at their TABs and reads an option file into a map from flag
 * identifier to "0" or "1". SplitDatLine finds at most five TABs and takes the index, four group
 * values and the rest. OptionFlags::Load fills the map at the first Flag call.
 */
#include "synchronizer/ValueLines.h"

#include "platform/fs/files.h"
#include "platform/text/textfile.h"

namespace synchronizer {

bool IsCommentOrEmptyLine(const std::string& line) { return line.empty() || line[0] == ';'; }

std::optional<DatLine> SplitDatLine(const std::string& line) {
  size_t tabs[5];
  size_t found = 0;
  // Only five TAB positions are kept. For example, "6\t0\t1\t1\t1\t0\t77" gives values 0, 1, 1, 1
  // and furtherGroups "\t0\t77".
  for (size_t pos = 0; found < 5; ++found) {
    pos = line.find('\t', pos);
    if (pos == std::string::npos) break;
    tabs[found] = pos++;
  }
  if (found < 4) return std::nullopt;
  DatLine d;
  d.parIdx = line.substr(0, tabs[0]);
  for (size_t g = 0; g < 3; ++g) d.values[g] = line.substr(tabs[g] + 1, tabs[g + 1] - tabs[g] - 1);
  if (found == 5) {
    d.values[3] = line.substr(tabs[3] + 1, tabs[4] - tabs[3] - 1);
    d.furtherGroups = line.substr(tabs[4]);
  } else {
    d.values[3] = line.substr(tabs[3] + 1);
  }
  return d;
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool OptionFlags::Load() {
  loaded_ = true;
  std::string data;
  readable_ = tqv::fs::ReadFileBytes(file_, data);
  if (!readable_) return false;
  for (const std::string& line : tqv::text::SplitLines(data)) {
    const size_t firstTab = line.find('\t');
    if (firstTab == std::string::npos) continue;
    const std::string id = TrimBlanks(line.substr(0, firstTab));
    const std::string last = TrimBlanks(line.substr(line.rfind('\t') + 1));
    flags_.emplace(id, last == "0" ? "0" : "1");  // the first line of an id wins
  }
  return true;
}

std::optional<std::string> OptionFlags::Flag(const std::string& flagId) {
  // loaded_ is set before reading, so an unreadable file is tried once and never again.
  if (!loaded_) Load();
  if (!readable_) return std::nullopt;
  auto it = flags_.find(TrimBlanks(flagId));
  if (it == flags_.end()) return std::nullopt;
  return it->second;
}

}  // namespace synchronizer
