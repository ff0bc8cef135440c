// Moves through the project tree in the order of the CHOICES.DSC lists.
#include <string>
#include <vector>

#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "platform/fs/path.h"

namespace {

constexpr char kChoices[] = "CHOICES.DSC";

// Makes each listed child from line `from` on current, in list order, until
// one has a level; 1 then. Children that cannot be made current or have no
// level are stepped over; with none left the parent is made current again.
int EnterListedChild(const std::string& parent, const std::vector<MVListLine>& lines, size_t from) {
  bool moved = false;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string child = MVChoices_Field(lines[i].text, 0);
    if (!MVChoices_IsPlainName(child)) continue;
    if (!MVPath_Set(tqv::fs::Join(parent, child))) continue;
    moved = true;
    if (MVRun().level != 0) return 1;
  }
  if (moved) MVPath_Set(parent);
  return 0;
}

// The next child of the parent level (4 for objects, 3 for units), starting
// in the parent or in a sibling.
int NextChild(int parentLevel) {
  const int sibling = parentLevel - 1;
  while (MVRun().level != 0 && MVRun().level < sibling) {
    if (!MVPath_Up()) return 0;
  }
  const std::string current = MVRun().currentPath;
  std::vector<MVListLine> lines;
  if (MVRun().level == parentLevel) {
    if (!MVFile_ReadLines(tqv::fs::Join(current, kChoices), lines)) return 0;
    return EnterListedChild(current, lines, 1);
  }
  if (MVRun().level != sibling) return 0;
  const std::string parent = tqv::fs::ParentOf(current);
  if (!MVFile_ReadLines(tqv::fs::Join(parent, kChoices), lines)) return 0;
  const int at = MVChoices_FindLine(lines, tqv::fs::FileNameOf(current));
  if (at < 0) return 0;
  return EnterListedChild(parent, lines, static_cast<size_t>(at) + 1);
}

}  // namespace

int MVProject_NextStation() {
  const int level = MVRun().level;
  if (level != 2 && level != 3 && level != 4) return 0;
  for (int i = level; i < 4; ++i) {
    if (!MVPath_Up()) return 0;
  }
  const std::string station = MVRun().currentPath;
  const std::string project = tqv::fs::ParentOf(station);
  const std::string list = tqv::fs::Join(project, kChoices);
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(list, lines)) {
    MVLog_FileError(list.c_str());
    return 0;
  }
  const int at = MVChoices_FindLine(lines, tqv::fs::FileNameOf(station));
  if (at < 0) return 0;
  // Directories that are no stations are stepped over in list order.
  for (size_t i = static_cast<size_t>(at) + 1; i < lines.size(); ++i) {
    const std::string next = MVChoices_Field(lines[i].text, 0);
    if (!MVChoices_IsPlainName(next)) continue;
    if (!MVPath_Set(tqv::fs::Join(project, next))) continue;
    if (MVRun().level != 0) return 1;
  }
  return 0;
}

int MVStn_NextObject() { return NextChild(4); }

int MVObject_NextUnit() {
  if (MVRun().level == 4) return 0;
  return NextChild(3);
}

int MVObject_ReadChoicesFile(const std::string& objectPath, const std::string& objectName) {
  std::vector<MVListLine> lines;
  const std::string list = tqv::fs::Join(tqv::fs::ParentOf(objectPath), kChoices);
  if (!MVFile_ReadLines(list, lines)) {
    MVLog_FileError(list.c_str());
    return 0;
  }
  const int at = MVChoices_FindLine(lines, objectName);
  if (at < 0) return 0;
  MVRun().objectName = MVChoices_Name(lines[at].text, 1, 55);
  return 1;
}
