#pragma once
// OPTIONS: reads a unit's option flags out of its terminal. Two special
// functions carry them: the one of type KRT-FLAG (codes in krt-flag.cnf)
// and, when the module's ldtrm1.lst has the line "KRT-FSEL" (exactly), the
// one of type KRT-FSEL (krt-fsel.cnf). Each gives a read list and a write
// list (FunctionLists.h); the read codes are asked from the terminal, one
// request per function, and the answers are written with the write list
// into Kelcom.mfu and Selupl.mfu in the unit folder:
//   Kelcom.mfu only: the text of the answer stream named last in "Contains"
//   one answer line per answer stream, in "Contains" order
//   per write code: its leading digits, TAB, the rest, TAB, its value or "&"
// Line feed ends; each file is written whole.
#include <string>
#include <vector>

#include "kelcom/CommandBase.h"
#include "kelcom/FunctionLists.h"
#include "platform/storage/storage_interfaces.h"

namespace kelcom {

class COptionsCommand : public CCommandBase {
 public:
  explicit COptionsCommand(const Arguments& args);

  // The lists of the KRT-FLAG and of the KRT-FSEL function. A type that only
  // the last record of choices.dsc or none has (letter case counts) shows
  // "KRT-FLAG not mapped to an MXX" (or KRT-FSEL); a command file that
  // cannot be read leaves the lists empty. False (error flag set) after a
  // box.
  bool BuildFlagLists(std::vector<std::string>* readCodes, WriteList* writeCodes);
  bool BuildSelectLists(std::vector<std::string>* readCodes, WriteList* writeCodes);
  void Run(HWND frame);

 private:
  bool BuildLists(const char* type, const char* commandFile, std::vector<std::string>* readCodes,
                  WriteList* writeCodes);
};

// The text of an .mfu file.
std::string MfuText(IStorage* answer, const WriteList& writeCodes, bool firstLine);

}  // namespace kelcom
