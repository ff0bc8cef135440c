// The print run.
#include "zentrix/app/zx_print_run.h"

#include <algorithm>

#include "common/print_list_hold.h"
#include "platform/fs/files.h"
#include "zentrix/app/zx_print_list.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_text.h"

namespace {

constexpr int kMaxLists = 50;

// Stays empty until ZXprintHooksSet is called; without a printEntry hook every entry counts as
// NotPrinted, so no list is ever deleted.
ZXprintHooks& Hooks() {
  static ZXprintHooks hooks;
  return hooks;
}

// Whether the last print run left an entry unprinted.
bool& LeftUnprinted() {
  // Cleared at the start of each ZXmainChkPrint, so it reflects only the latest run.
  static bool left = false;
  return left;
}

// A list the run deletes afterwards: not read yet (ZXprintListTake reads
// it when its turn comes).
ZXprintList ListToDelete(std::string file) {
  ZXprintList list;
  list.file = std::move(file);
  list.deleteAfter = true;
  return list;
}

// ZXfileSearch fills at most kMaxLists paths and reports their count; the vector is cut to that
// count before it is sorted by file name in descending order. Each list is only named here and
// read later.
std::vector<ZXprintList> UploadProgramLists() {
  std::string folder;
  ZXiniGet("MOVAN_DIR", folder, ZXdirStart() + "..\\MOVAN");
  std::vector<ZXpath> found(kMaxLists);
  int count = 0;
  ZXfileSearch("MVN-ZTX.*", folder, count, kMaxLists, found.data(), 0);
  found.resize(static_cast<size_t>(count));
  std::sort(found.begin(), found.end(), [](const ZXpath& a, const ZXpath& b) { return a.fileName > b.fileName; });
  std::vector<ZXprintList> lists;
  for (const ZXpath& p : found) lists.push_back(ListToDelete(ZXpathFull(p)));
  return lists;
}

}  // namespace

void ZXprintHooksSet(ZXprintHooks hooks) { Hooks() = std::move(hooks); }

// Lists that stay return at once with the entries they already have. For the others the entries
// are cleared first, and a file that has gone counts as taken with no entries. When the hold fails
// and no other program holds the file, the hold is dropped and the list is read anyway; it is
// later deleted by name.
bool ZXprintListTake(ZXprintList& list) {
  if (!list.deleteAfter) return true;
  list.entries.clear();
  if (!tqv::fs::Exists(list.file)) return true;
  list.hold = std::make_shared<tqv::fs::WorkFileHold>();
  if (!printlist::HoldForPrinting(*list.hold, list.file)) {
    if (printlist::HeldByOther()) {
      ZXlog(list.file +
                ": another program holds it (the upload program writing it, or another print run); it is left for "
                "a later print run",
            0);
      list.hold.reset();
      return false;
    }
    list.hold.reset();
  }
  ZXmainReadList(list.file, list.entries);
  return true;
}

std::vector<ZXprintList> ZXmainPrintLists() {
  const ZXstartState& s = ZXstart();
  std::vector<ZXprintList> lists;
  if (!s.printRun) return lists;
  if (s.printListMode == 1 && s.listFileGiven) {
    lists.push_back(ListToDelete(s.listFile));
  } else if (s.printListMode == 1) {
    lists = UploadProgramLists();
  } else {
    lists.push_back(ZXprintList{std::string(), s.entries, false, nullptr});
  }
  return lists;
}

int ZXmainChkPrint(int subfolders) {
  LeftUnprinted() = false;
  if (!ZXstart().printRun) return 0;
  const ZXprintHooks& hooks = Hooks();
  // The loop works on its own copy of each list, so the entries read and the hold that
  // ZXprintListTake sets live only for that turn.
  for (ZXprintList& list : ZXmainPrintLists()) {
    // Each list is held only from its reading until it is deleted: the
    // upload program may take the others meanwhile.
    if (!ZXprintListTake(list)) continue;
    bool done = true;
    for (const ZXprintEntry& e : list.entries) {
      // NotOpened still lets the list be deleted but marks the run as leaving something unprinted;
      // only NotPrinted keeps the list.
      ZXprintOutcome outcome = hooks.printEntry ? hooks.printEntry(e, subfolders) : ZXprintOutcome::NotPrinted;
      if (outcome == ZXprintOutcome::NotPrinted) done = false;
      if (outcome != ZXprintOutcome::Printed) LeftUnprinted() = true;
    }
    if (hooks.letOtherRun) hooks.letOtherRun();
    if (list.deleteAfter && done) {
      if (list.hold) {
        // Only while the name is still the list that was read.
        list.hold->Remove();
      } else {
        ZXpath p;
        ZXpathSplit(p, list.file);
        ZXpathDelete(p);
      }
    }
    // The hold is let go whether or not the list was deleted, so a list that stays can be taken by
    // the next run.
    list.hold.reset();
  }
  return 1;
}

bool ZXprintRunLeftUnprinted() { return LeftUnprinted(); }
