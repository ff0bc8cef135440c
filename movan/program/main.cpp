// Movan, the upload program: polls the stations of a project tree and
// uploads what their units hold and the project lacks. The command line is
// the arguments joined by blanks; the exit code is always 0. Compiled with
// MOVAN_EARLIER_BUILD it is the earlier build (movan-earlier/), which differs
// only where the areas read MVInit_IsEarlierBuild().
#include <string>

#include "movan/program/app.h"
#include "movan/state/run_state.h"

int main(int argc, char** argv) {
#if MOVAN_EARLIER_BUILD
  MVRun().earlierBuild = true;
#endif
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return MVApp_Run(commandLine);
}
