#include <iostream>
#include <string>
#include <vector>

#include "tools/tqv-reg/reg_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tqv::regtool::Run(args, std::cin, std::cout, std::cerr);
}
