// Zentrix, the disturbance evaluator: the program's entry on the dialog kit.
#include "platform/process/usage.h"
#include "zentrix/app/zx_main.h"

namespace {
constexpr char kUsage[] =
    "usage: Zentrix [RECORDING | LIST.DAT ... | -p [FOLDER/LIST-FILE] | -dbg]\n"
    "The disturbance evaluator. With no argument it opens its window on the\n"
    "recordings of its selection. RECORDING opens that recording in its first\n"
    "window: a native .ZTH, a recorder file R*.nnn, a COMTRADE .CFG or the\n"
    "COMTRADE .DAT beside its .CFG. A print list is printed without a window:\n"
    "LIST.DAT, a .DAT with no .CFG of its name beside it, is printed and kept;\n"
    "-p with a list file named with its folder prints that list and deletes\n"
    "it; -p alone prints and deletes the upload program's lists (MVN-ZTX.*).\n"
    "A print run that leaves an entry unprinted says why in zentrix.log and\n"
    "ends with exit code 2.\n"
    "-dbg turns on the developer log.\n";
}  // namespace

int AppMain(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  return ZXmainRun(argc, argv);
}
