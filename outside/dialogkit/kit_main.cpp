// The kit's start: the program's AppMain runs on the kit, which is shut
// down afterwards.
#include "outside/dialogkit/dm.h"

int DM_Main(int argc, char** argv) {
  int result = AppMain(argc, argv);
  DM_ShutDown();
  return result;
}
