/*
 * Runs SETUP by connecting to Linkhub, putting setup mode 0 and asking Linkhub to show the set-up
 * for this instance. A failed connection, or any ShowSetup result other than S_OK, shows an error
 * box; only the latter sets m_error, and only debug mode adds the HRESULT.
 */
#include "kelcom/SetupCommand.h"

#include "kelcom/Boxes.h"

namespace kelcom {

namespace {

constexpr char kTitle[] = "ERROR in Kelcom (setup)";

}  // namespace

CSetupCommand::CSetupCommand(const Arguments& args) : CCommandBase(args, true) {
  PrepareInstance();
  m_title = kTitle;
}

void CSetupCommand::Run() {
  std::string message;
  if (!ConnectLinkhub(&message)) {
    ShowBox(message, kTitle, MB_ICONERROR);
    return;
  }
  Linkhub()->put_SetupMode(0);  // the outcome is not read
  LONG shown = 0;
  HRESULT hr = Linkhub()->ShowSetup(InstanceId(), &shown);
  if (hr != S_OK) {
    std::string text = "Unable to execute SETUP (calling Linkhub)";
    ShowBox(Debug() ? text + "\nHR = " + SignedDecimal(hr) : text, kTitle, MB_ICONERROR);
    m_error = true;
  }
}

}  // namespace kelcom
