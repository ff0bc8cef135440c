// Distmill: converts one disturbance recording as "KLF_CONV.INI" tells.
#include "distmill/distmill.h"
#include "platform/machine/machine.h"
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
  // Its job's paths are the machine's: a folder that is not a machine ends
  // here, before the job file is read or the error log written.
  tqv::machine::Root();
  return DistmillMain();
}
