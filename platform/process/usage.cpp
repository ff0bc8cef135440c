// Help requests on the command line.
#include "platform/process/usage.h"

#include <cstdio>
#include <string_view>

namespace tqv::process {

bool IsHelpRequest(int argc, const char* const* argv) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return false;
  const std::string_view arg = argv[1];
  return arg == "--help" || arg == "-h";
}

bool AnswerHelpRequest(int argc, const char* const* argv, std::string_view usage) {
  if (!IsHelpRequest(argc, argv)) return false;
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  if (usage.empty() || usage.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace tqv::process
