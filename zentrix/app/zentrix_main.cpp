// Zentrix, the disturbance evaluator: the program's entry on the dialog kit.
#include "platform/process/usage.h"
#include "zentrix/app/zx_main.h"

namespace {
constexpr char kUsage[] =
    "usage: Zentrix [RECORDING | LIST.DAT ... | -p [LIST-FILE] | -dbg]\n"
    "The disturbance evaluator. With no argument it opens its window on the\n"
    "recordings of its selection; RECORDING opens that recording; a print list\n"
    "(a .DAT file, or -p with the list file) is printed and deleted without a\n"
    "window; -dbg turns on the developer log.\n";
}  // namespace

int AppMain(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  return ZXmainRun(argc, argv);
}
