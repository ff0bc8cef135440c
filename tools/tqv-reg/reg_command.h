#pragma once
// The registry from the command line, in the manner of the Windows "reg" tool:
//   tqv-reg [--machine DIR] query  <KEY> [/v name | /ve] [/s]
//   tqv-reg [--machine DIR] add    <KEY> [/v name | /ve] [/t type] [/s separator] [/d data] [/f]
//   tqv-reg [--machine DIR] delete <KEY> [/v name | /ve | /va] [/f]
//   tqv-reg [--machine DIR] export <KEY> <file> [/y]
//   tqv-reg [--machine DIR] import <file>
// KEY is ROOT\path with ROOT one of HKLM, HKCU, HKCR, HKU or their long
// names, optionally preceded by \\COMPUTER\. Options may also start with "-".
// Arguments are UTF-8; registry texts are Windows-1252 and shown as UTF-8.
// Returns the exit code: 0 success, 1 failure (message on err).
#include <iosfwd>
#include <string>
#include <vector>

namespace tqv::regtool {

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tqv::regtool
