// The process start of a program on the kit: the kit's start calls the
// program's AppMain.
#include "outside/dialogkit/dm.h"

int main(int argc, char** argv) { return DM_Main(argc, argv); }
