#pragma once
// The read and write lists of one function, as UPLOAD and OPTIONS build
// them from the function type's command file and the function's values.val:
// a code whose access text begins with "R" is read from the terminal; every
// other code is written out with the value the configuration tool holds for
// it, or "&" when its values.val has none.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelcom/CommandBase.h"

namespace kelcom {

using WriteList = std::vector<std::pair<std::string, std::string>>;

inline constexpr char kNoValue[] = "&";

// Splits a command file's entries into the two lists (values "&").
void SplitCommandEntries(std::string_view commandFile, std::vector<std::string>* readCodes, WriteList* writeCodes);

// Fills the values of write codes from a value file's text: each line's code
// gives its value to the first write code of that text (letter case counts)
// that has none yet ("&").
void FillWriteValues(std::string_view valueFile, WriteList* writeCodes);

// Fills them from the function's values.val; when it cannot be read shows
// "Unable to open values.val file\nMnumber = <function>" (error icon, the
// command's title), sets the error flag and returns false.
bool FillWriteValuesOf(CCommandBase& command, const std::string& function, WriteList* writeCodes);

// Writes the file of a store step (Values.ins, the .mfu files) whole. When
// it cannot (or pathOk is false) shows, with debug set, "Unable to create
// outputfile =<path>" (error icon), else "Unable to create storagefile in
// store command" (both with the command's title), sets the error flag and
// returns false.
bool WriteStoreFile(CCommandBase& command, bool pathOk, const std::string& path, const std::string& text);

}  // namespace kelcom
