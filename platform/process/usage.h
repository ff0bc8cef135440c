#pragma once
// A program's answer to "--help" and "-h": given either as its only argument,
// the program prints its usage on standard output and ends with exit code 0
// before it does anything else (no window, no log, no file, no session, no
// line). Every other command line stays the program's own. Header only, so
// that the test programs that play the suite's far ends (relay simulator,
// modem, line pair), which link nothing of the suite, answer the same way.
#include <cstdio>
#include <string_view>

namespace tqv::process {

// True when the command line is exactly one of "--help" and "-h".
inline bool IsHelpRequest(int argc, const char* const* argv) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return false;
  const std::string_view arg = argv[1];
  return arg == "--help" || arg == "-h";
}

// Prints usage (and a final newline when it has none) to standard output and
// returns true when the command line is a help request; else returns false
// and prints nothing. A caller returns 0 at once on true.
inline bool AnswerHelpRequest(int argc, const char* const* argv, std::string_view usage) {
  if (!IsHelpRequest(argc, argv)) return false;
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  if (usage.empty() || usage.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace tqv::process
