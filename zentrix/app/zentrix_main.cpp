// Zentrix, the disturbance evaluator: the program's entry on the dialog kit.
#include "zentrix/app/zx_main.h"

int AppMain(int argc, char** argv) { return ZXmainRun(argc, argv); }
