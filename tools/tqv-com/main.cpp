// tqv-com: a command-line automation client (see com_command.h, --help).
#include <iostream>

#include "tools/tqv-com/com_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tqv::comtool::Run(args, std::cout, std::cerr);
}
