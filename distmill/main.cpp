// Distmill: converts one disturbance recording as "KLF_CONV.INI" tells.
#include "distmill/distmill.h"
#include "platform/process/usage.h"

namespace {
constexpr char kUsage[] =
    "usage: Distmill\n"
    "Converts one disturbance recording as the job file KLF_CONV.INI in the\n"
    "current folder tells, and writes what went wrong to KLF_ERR.LOG there.\n"
    "It takes nothing from its command line.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  return DistmillMain();
}
