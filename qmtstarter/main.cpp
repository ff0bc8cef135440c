// QmtStarter <verb> <command text>: the SCADA system's link to the parameter
// tool. "Open" opens a tool instance for the operator (and releases the SCADA
// data block after the tool window is closed), "Create" creates an instance
// and registers it with the communication manager, "Delete" deletes one. A
// second start hands its command line to the running QmtStarter and ends.
// Exit code: 0 when every command ran, 1 when one failed or none was given.
#include <string>

#include "QmtStart/starterlib/SecondStart.h"
#include "QmtStart/starterlib/StarterMessages.h"
#include "platform/process/usage.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/ui/ui.h"
#include "qmtstarter/QMTStarterFrame.h"

namespace {
constexpr char kUsage[] =
    "usage: QmtStarter Open|Create|Delete COMMAND-TEXT\n"
    "The SCADA system's link to the parameter tool: opens a tool instance for\n"
    "the operator, creates one and registers it with the communication\n"
    "manager, or deletes one. A second start hands its command line to the\n"
    "running QmtStarter and ends. Exit code 0 when every command ran.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  const std::string commandLine = starter::CommandLineOf(argc, argv);
  if (commandLine.empty()) {
    MessageBoxA(nullptr, "To few arguments", "ERROR", MB_OK | MB_ICONSTOP);
    return qmtstarter::kExitFailed;
  }
  switch (starter::HandOverToRunningStarter(starter::kQmtStarterTitle, commandLine)) {
    case starter::HandOver::kHandedOver: return 0;
    case starter::HandOver::kTooLong:
    case starter::HandOver::kNotTaken: return qmtstarter::kExitFailed;
    case starter::HandOver::kNoneRunning: break;
  }
  qmtstarter::CQMTStarterFrame frame;
  if (!frame.Create()) return qmtstarter::kExitFailed;
  frame.Dispatch(commandLine);
  return starter::CStarterFrameHost::RunMessages();
}
