#pragma once
// The communication setup dialog (201): the user chooses protocol and
// connection, opens the settings dialog of the connection and may ask for
// the terminal to be unlocked. It works on the object's settings directly
// (changes are made when the user makes them; Cancel takes none back) and
// keeps its own copies of the access right and of the unlock request, which
// the caller takes back after OK. Building it opens the setup log.
#include <string>
#include <vector>

#include "Linkpn/CommSettings.h"
#include "Linkpn/DialogSupport.h"
#include "Linkpn/SetupLog.h"

namespace linkpane {

class CommunicationSetupDialog : public ModalDialog {
 public:
  CommunicationSetupDialog(CommSettings& settings, ILanguageServer* texts);
  // IDOK, IDCANCEL, or -1 when the window could not be made.
  INT_PTR Show();
  const Text& UnlockRequest() const { return unlock_; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, int code) override;

 private:
  void FillProtocols();
  void FillConnections(long protocol);
  void OnProtocolChanged();
  void OnConnectionChanged();
  void OnConfigure();
  // Ctrl+D anywhere in the dialog: the developer setup (with any access right).
  BOOL PreTranslate(MSG* msg);

  CommSettings& settings_;
  ILanguageServer* texts_;
  long accessRight_;
  Text unlock_;
  std::vector<long> protocolCodes_;
  std::vector<long> connectionCodes_;
  SetupLog log_;
};

// The parts of a list text split at each ";" (one part without any).
std::vector<std::u16string> SplitList(const Text& list);

}  // namespace linkpane
