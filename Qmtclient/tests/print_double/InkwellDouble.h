#pragma once
// A recording double of the print server's in-process class InkwellBase, for
// the client's tests (it prints nothing and tells what it was asked): the shared library
// InkwellDouble.so answers IPrintObject, IDataObject and ISupportErrorInfo
// and appends one line per call to "print-double.txt" in the machine folder
// (the client loads it into its own process, so tests read the file).
// Print records the names of the storage's top elements and the text of its
// PrintInfo stream. It answers as the lines of "print-double-script.txt" in
// the machine folder say (a call without a line answers S_OK, selection 1,
// button 1, no storage):
//   PreparePrinter <result> <selection> <button>
//   Print <result>          SetData <result>
//   GetData <PrintInfo text, "|" for TAB, no blanks>: a storage is returned
// A failing result carries the double's error information.
// Tests register it with RegisterInkwellDouble; the machine set-up never does.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/registration.h"

namespace qmt::testing {

inline constexpr const char* kInkwellDoubleFileName = "InkwellDouble.so";

// The class entries of InkwellBase pointing at the double in libraryFolder.
tqv::com::ClassRegistration InkwellDoubleRegistration(const std::filesystem::path& libraryFolder);
// Registers the double found in libraryFolder (S_OK or the registry's failure).
HRESULT RegisterInkwellDouble(const std::filesystem::path& libraryFolder);
// The lines the double recorded on this machine so far.
std::vector<std::string> InkwellDoubleCalls();
// Writes the script file (lines as above).
void ScriptInkwellDouble(const std::vector<std::string>& lines);

}  // namespace qmt::testing
