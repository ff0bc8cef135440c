// QmtStart <caller window> <start text>: the configuration tool's link to the
// parameter tool. Serves the DDE application "WRAPPER", topic "QMT", and
// runs every request through the parameter tool client QmtClient. A second
// start hands its command line to the running QmtStart and ends.
#include <string>

#include "QmtStart/QMTStarterFrame.h"
#include "QmtStart/starterlib/SecondStart.h"
#include "QmtStart/starterlib/StarterMessages.h"
#include "platform/process/usage.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/ui/ui.h"

namespace {
constexpr char kUsage[] =
    "usage: QmtStart CALLER-WINDOW START-TEXT\n"
    "The configuration tool's link to the parameter tool: serves the DDE\n"
    "application WRAPPER, topic QMT, and answers the caller's window. A second\n"
    "start hands its command line to the running QmtStart and ends.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  const std::string commandLine = starter::CommandLineOf(argc, argv);
  switch (starter::HandOverToRunningStarter(starter::kQmtStartTitle, commandLine)) {
    case starter::HandOver::kHandedOver: return 0;
    case starter::HandOver::kTooLong:
    case starter::HandOver::kNotTaken: return qmtstart::kExitFailure;
    case starter::HandOver::kNoneRunning: break;
  }
  HWND caller = nullptr;
  std::string startText;
  if (commandLine.empty() || !qmtstart::SplitCommandLine(commandLine, &caller, &startText)) {
    MessageBoxA(nullptr, "To few arguments", "ERROR", MB_OK | MB_ICONSTOP);
    return qmtstart::kExitFailure;
  }
  qmtstart::CQMTStarterFrame frame;
  if (!frame.Create()) return qmtstart::kExitFailure;
  ShowWindow(frame.Window(), SW_SHOWNORMAL);
  UpdateWindow(frame.Window());
  frame.Init(caller, startText);
  return starter::CStarterFrameHost::RunMessages();
}
