// Dorvix <unit path> <window>: reports back to the window with KM_DONE.
#include "outside/dorvix/dorvix.h"
#include "platform/process/usage.h"

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv,
                                      "usage: Dorvix UNIT-PATH WINDOW\n"
                                      "Carries out the unit's job and reports back to the window with KM_DONE.\n"))
    return 0;
  return tqv::dorvix::Run(std::vector<std::string>(argv + 1, argv + argc));
}
