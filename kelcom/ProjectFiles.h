#pragma once
#include <cstdint>
// The configuration tool's project files as Kelcom reads them: the unit path
// and the project object key, project.tre, the unit's choices.dsc, LST files,
// command files (<type>.cnf, krt-flag.cnf, krt-fsel.cnf), Krt-Flag.cnf and
// the functions' values.val. The parsers work on a file's text and never
// fail: what a file does not say stays empty. Lines end with LF (a CR before
// it is dropped); the tool writes no line longer than the lengths its readers
// allow, so lines are taken whole.
//
// Names read from these files become a registry key or parts of paths (the
// object id, function names, the module name, function types): IsSafeName
// tells which may, and the callers treat a name that may not like a file
// that cannot be opened.
#include <string>
#include <string_view>
#include <vector>

#include "common/ProjectKeys.h"
#include "platform/text/codepage.h"

namespace kelcom {

using krt::kProjectsKey;

// The unit path split at its last separator ("\", also "/").
struct UnitPath {
  std::string unit;           // the whole path (the unit folder)
  std::string projectFolder;  // before the last separator ("" when none)
  std::string objectName;     // after it
};
UnitPath SplitUnitPath(std::string_view unitPath);

// Not empty, not "." or "..", without "\" or "/".
bool IsSafeName(std::string_view name);

// "...\Krt\Projects\" + the project folder with "\" turned into "/" + "\" + id.
using krt::ProjectObjectKey;

// project.tre: the id of the object (the text after the last TAB of the
// second line after the first line that is exactly the object's name); empty
// when there is no such line, the id line has no TAB, or the file ends first.
std::string FindObjectId(std::string_view projectTre, std::string_view objectName);

// choices.dsc of a unit folder: the count in line 1, then that many records
// "name,module type rest" (each field ends at its one separator or at the
// end of the line). The module name is that of the last record.
struct UnitChoices {
  std::vector<std::string> functionNames;
  std::vector<std::string> functionTypes;
  std::string moduleName;
};
UnitChoices ParseChoices(std::string_view text);
// Index of the first (or last) record whose type equals the given one without
// regard to case; -1 when none.
int FindFunction(const UnitChoices& choices, std::string_view type, bool last = false);

// The lines of an LST file that are not empty.
std::vector<std::string> ParseLst(std::string_view text);
// An instruction line of an LST file (KRT-SAVE, KRT-MODE, any case) rather
// than a code.
inline bool IsInstruction(const std::string& line) {
  return tqv::text::EqualsNoCase(line, "KRT-SAVE") || tqv::text::EqualsNoCase(line, "KRT-MODE");
}
// ldtrm1.lst of a MORIN unit: its first line is "MORIN" in any letter case.
bool IsMorinList(std::string_view ldtrm1);

// A command file's entries: from each line containing "COMMAND", the code is
// the rest of the line after the next double quote, less its last character
// (the closing quote), and the access text the rest of the line after the
// double quote that follows (both at most 15 characters).
struct CommandEntry {
  std::string code;
  std::string access;
};
std::vector<CommandEntry> ParseCommandFile(std::string_view text);

// values.val: lines that begin with a digit and hold at least two TABs; the
// code is field 1 followed by field 2, the value everything after the second
// TAB.
struct ValueLine {
  std::string code;
  std::string value;
  std::size_t field1Length = 0;  // where field 2 begins in the code
};
std::vector<ValueLine> ParseValueFile(std::string_view text);

// Krt-Flag.cnf: the unit type from the first line containing "UNIT " (the
// text after its first colon less the two characters after the colon and
// the line's last character; empty without a colon), and whether a later
// line contains "BEG_VECT".
struct UnitFlags {
  std::string unitType;
  bool vectorUnit = false;
};
UnitFlags ParseUnitFlags(std::string_view text);

// The most bytes of a project's text file (project.tre, choices.dsc, the
// module's flag and list files, values.val, the monitor lists): far above
// any project's; a larger one is refused unread, as one that cannot be read.
inline constexpr std::uint64_t kProjectFileBound = std::uint64_t{16} << 20;

// Reads a whole text file (a path of either form) through the door of named
// files, within kProjectFileBound; false when it cannot.
bool ReadTextFile(const std::string& path, std::string* text);

}  // namespace kelcom
