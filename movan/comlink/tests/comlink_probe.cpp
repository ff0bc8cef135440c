// movan-comlink-probe INDEX RESULTFILE: a second program that opens the
// program's port on a port index (COM number INDEX + 1) of the machine in
// TQV_MACHINE and writes "error=<code>" (the port's error after
// construction) to RESULTFILE. Tests use it to see what another process
// gets on a port this one holds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "movan/comlink/movan_port.h"
#include "platform/fs/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: movan-comlink-probe INDEX RESULTFILE\n");
    return 2;
  }
  movan::CMovanPort port(std::atoi(argv[1]));
  std::string result = "error=" + std::to_string(port.GetError()) + "\n";
  return tqv::fs::WriteFileAtomic(argv[2], result) ? 0 : 1;
}
