#pragma once
// The print run the command line asks for: which print lists it works
// through and in what order, and what becomes of each list afterwards.
// Printing an entry is the printing code's (installed through
// ZXprintHooksSet); a list is deleted only when every one of its entries
// printed or its recording could not be opened, so no job is lost while no
// printer could be had.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/file_turn.h"
#include "zentrix/app/zx_start.h"

enum class ZXprintOutcome { Printed, NotOpened, NotPrinted };

struct ZXprintHooks {
  // Prints one entry (its set opened with the subfolder flag).
  std::function<ZXprintOutcome(const ZXprintEntry& entry, int subfolders)> printEntry;
  // Lets pending window messages run between two lists.
  std::function<void()> letOtherRun;
};
void ZXprintHooksSet(ZXprintHooks hooks);

// One list of the run: its file, its entries, whether it goes afterwards.
// A list that goes is read only when its turn comes (ZXprintListTake), and
// held from its reading until it is deleted (common/print_list_hold.h).
struct ZXprintList {
  std::string file;
  std::vector<ZXprintEntry> entries;
  bool deleteAfter = false;
  std::shared_ptr<tqv::fs::WorkFileHold> hold;
};

// The lists of the run, in order: the list file after "-p"; with "-p"
// alone the "MVN-ZTX.*" files (at most 50) of the MOVAN_DIR folder (default
// the start folder + "..\MOVAN"), in descending order of name; a list
// named directly (its entries read at start; it stays). The lists to be
// deleted are not read yet. Empty without a print run.
std::vector<ZXprintList> ZXmainPrintLists();

// A list's turn in the run: a list to be deleted is held and read (its
// entries as they are now). False, said in the log, when another program
// holds it (the upload program still writing it, another print run): it
// is left out, for a later run. A list named directly is already read.
bool ZXprintListTake(ZXprintList& list);

// 0 without a print run; else prints every list's entries, deletes the
// lists that are done, and returns 1.
int ZXmainChkPrint(int subfolders);
// Whether the last print run left an entry unprinted (its recording could
// not be opened, or no printer took it); the program then ends with a
// failure.
bool ZXprintRunLeftUnprinted();
