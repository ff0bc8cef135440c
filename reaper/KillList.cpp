#include "reaper/KillList.h"

#include "platform/fs/files.h"

namespace reaper {

namespace {

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void ParseKillList(std::string_view text, KillList* slots) {
  std::size_t index = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.find('[') == std::string_view::npos) {
      if (!IsBlank(piece)) {
        // The table ends at slot 60; names past it are left out.
        if (index < slots->size()) (*slots)[index] = std::string(piece);
        ++index;
      }
    } else if (piece.find("[KRT_FILES]") != std::string_view::npos) {
      index = kKrtFirstSlot;
    } else if (piece.find("[NT_FILES]") != std::string_view::npos) {
      index = kSystemFirstSlot;
    }
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
}

std::string StripTrailingBackslash(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool ReadKillList(const std::string& programFolder, ReaperState* state) {
  std::string text;
  if (!tqv::fs::ReadFileBytes(StripTrailingBackslash(programFolder) + "\\KillList.TXT", text)) return false;
  ParseKillList(text, &state->killList);
  return true;
}

}  // namespace reaper
