// The zone plotter program: one application object, its start, its loop.
// The program takes nothing from its command line.
#include "hexmire/App.h"
#include "platform/process/usage.h"

namespace {
constexpr char kUsage[] =
    "usage: Hexmire\n"
    "The zone plotter: draws the distance zones of the parameters that the\n"
    "parameter tool client leaves in QMTparam.ini in the program's folder.\n"
    "It takes nothing from its command line.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  hexmire::CHexmireApp app;
  if (!app.InitInstance()) {
    app.ExitInstance();
    return 0;
  }
  return app.Run();
}
