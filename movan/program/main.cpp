// Movan, the upload program: polls the stations of a project tree and
// uploads what their units hold and the project lacks. The command line is
// the arguments joined by blanks; the exit code is always 0. Compiled with
// MOVAN_EARLIER_BUILD it is the earlier build (MovanEarlier), which differs
// only where the areas read MVInit_IsEarlierBuild().
#include <string>

#include "movan/program/app.h"
#include "platform/process/usage.h"
#include "movan/state/run_state.h"

namespace {
constexpr char kUsage[] =
    "usage: Movan [POLL: | ONE: | REMOTELIST: | LST: | UNDEFINED: | UNIT:,UNIT-PATH,ACTION,FILE]\n"
    "Polls the stations of the project tree and uploads the disturbance\n"
    "recordings their units hold (POLL:, the default), one station (ONE:),\n"
    "the remote list (REMOTELIST:), a list (LST:) or one unit (UNIT:). The\n"
    "window \"MOVAN - Autopoll in progress\" stops the run when told to.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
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
