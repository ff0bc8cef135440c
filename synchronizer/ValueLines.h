#pragma once
// The lines of the instance's value file (".dat") and the lookups in its
// option file (".opt"), both texts in Windows-1252.
#include <array>
#include <map>
#include <optional>
#include <string>

namespace synchronizer {

// A parameter line of the value file: the parameter index, the values of
// setting groups 1 to 4, and the values of further setting groups as they
// stand (with their leading TAB; empty when the line has four groups).
struct DatLine {
  std::string parIdx;
  std::array<std::string, 4> values;
  std::string furtherGroups;
};

// Comment lines (";" first) and empty lines are copied as they are.
bool IsCommentOrEmptyLine(const std::string& line);

// Cuts a parameter line at its TABs; nullopt when it has fewer than four.
std::optional<DatLine> SplitDatLine(const std::string& line);

// The option flags of an instance: the first line of the option file whose
// first TAB-separated field is a flag identifier gives that flag (blanks
// around the field and the identifier do not count); the flag is the text
// after the line's last TAB, "0" or "1", anything else counting as "1".
// Lines without a TAB are comments. The file is read once, at the first
// lookup.
class OptionFlags {
 public:
  explicit OptionFlags(std::string optionFile) : file_(std::move(optionFile)) {}
  // "0" or "1"; nullopt when no line has the identifier or the file cannot
  // be read (readable() tells which).
  std::optional<std::string> Flag(const std::string& flagId);
  bool readable() const { return readable_; }

 private:
  bool Load();

  std::string file_;
  bool loaded_ = false;
  bool readable_ = false;
  std::map<std::string, std::string> flags_;
};

// Blanks (spaces) removed at both ends.
std::string TrimBlanks(const std::string& text);

}  // namespace synchronizer
