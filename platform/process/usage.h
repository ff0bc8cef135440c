#pragma once
// A program's answer to "--help" and "-h": given either as its only argument,
// the program prints its usage on standard output and ends with exit code 0
// before it does anything else (no window, no log, no file, no session).
// Every other command line stays the program's own.
#include <string_view>

namespace tqv::process {

// True when the command line is exactly one of "--help" and "-h".
bool IsHelpRequest(int argc, const char* const* argv);

// Prints usage (and a final newline when it has none) to standard output and
// returns true when the command line is a help request; else returns false
// and prints nothing. A caller returns 0 at once on true.
bool AnswerHelpRequest(int argc, const char* const* argv, std::string_view usage);

}  // namespace tqv::process
