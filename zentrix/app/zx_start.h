#pragma once
// The evaluator's start state: the switches, the print run and the start
// file taken from the command line when the program starts. ZXstart() is
// its one owner; it is decided once and read for the rest of the run.
#include <string>
#include <vector>

#include "zentrix/app/zx_print_list.h"
#include "zentrix/records/zx_types.h"

struct ZXstartState {
  bool pathSwitch = false;   // an argument held a path separator (the arguments were joined)
  int kitLanguage = 1;       // number after a first argument "-IDMlanguage"
  bool printRun = false;     // the command line asks for printing
  int printListMode = 0;     // 1: "-p" was given; 0: a list file was named directly
  bool listFileGiven = false;
  std::string listFile;      // the list file after "-p"
  std::vector<ZXprintEntry> entries;  // read from a list file named directly
  std::string startFile;     // a recording named on the command line
};

ZXstartState& ZXstart();
void ZXstartReset();

// Joins the argument holding the first "\" or "/" and all after it with
// single blanks into one argument that ends the list (a name with blanks
// typed without quotes); sets the path switch when it did.
std::vector<std::string> ZXmainJoinArguments(std::vector<std::string> args);

// Reads the (joined) arguments after the program name: "-dbg"/"-DBG" sets
// the debug switch and ends the reading; "-p"/"-P" asks for a print run (of
// the list file after it when the path switch is set) and ends it; a name
// whose name part holds ".DAT"/".dat" is a list file read at once, unless
// it is a COMTRADE recording's data file (its .CFG beside it: what "open
// with" on the data file gives), which is the recording; a recording of a
// known format becomes the start file; anything else is ignored. Returns
// 0, 1 (print run) or 2 (start file).
int ZXmainReadCommandLine(const std::vector<std::string>& args);

// The whole command-line step of the start (kit language, joining,
// reading); sets the print run for result 1 and returns the result.
int ZXmainReadArguments(int argc, char** argv);

// The folder of the running program (where the dialog file and NORMAL.TPL
// are installed).
std::string ZXmainProgramFolder();
