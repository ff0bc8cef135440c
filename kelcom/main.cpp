// Kelcom <unit path> <verb> [<caller window> | <monitor number> <caller window>]:
// carries out one communication verb of the configuration tool for one unit
// through Linkhub and reports to the calling window (KelcomMessages.h).
#include "kelcom/KelcomApp.h"
#include "platform/process/usage.h"

namespace {
constexpr char kUsage[] =
    "usage: Kelcom UNIT-PATH VERB [CALLER-WINDOW | MONITOR-NUMBER CALLER-WINDOW]\n"
    "Carries out one communication verb of the configuration tool (SETUP,\n"
    "OPTIONS, DOWNLOAD, UPLOAD, MONITOR, DOWNLOAD_ZIP, UPLOAD_ZIP) for one\n"
    "unit through the communication manager and reports to the caller's window.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  kelcom::CKelcomApp app(kelcom::Arguments(argv, argv + argc));
  if (!app.InitInstance()) return 0;
  return app.Run();
}
