// Dorvix <unit path> <window>: reports back to the window with KM_DONE.
#include "outside/dorvix/dorvix.h"

int main(int argc, char** argv) {
  return tqv::dorvix::Run(std::vector<std::string>(argv + 1, argv + argc));
}
