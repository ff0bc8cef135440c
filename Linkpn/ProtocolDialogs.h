#pragma once
// The protocol settings dialogs the setup dialog opens. Each is built on one
// settings group, shown modally once and destroyed. The QRB, modem and
// Trimora dialogs keep working copies and write them into the group only on
// OK; the developer dialog writes the flag at each click.
#include <string>

#include "Linkpn/CommSettings.h"
#include "Linkpn/DialogSupport.h"

namespace linkpane {

// The QRB settings dialog (202) and its twin, the modem settings dialog
// (215), which adds the telephone number and takes the slave number from its
// list on OK.
class PortSetupDialog : public ModalDialog {
 public:
  struct Layout;
  // QRB settings on the QRB group.
  PortSetupDialog(QrbSettings& group, long accessRight, ILanguageServer* texts);
  // Modem settings on the modem group.
  PortSetupDialog(ModemSettings& group, long accessRight, ILanguageServer* texts);
  INT_PTR Show(HWND owner);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, int code) override;

 private:
  void SelectCurrent();
  void TakeSelection(int id);
  void OnDefaultValues();
  void OnOK();

  const Layout& layout_;
  PortSettings& group_;
  Text* telephone_;  // the modem group's; null in the QRB dialog
  long accessRight_;
  ILanguageServer* texts_;
  PortSettings work_;
  Text workTelephone_;
};

// The Trimora setup dialog (209); the TQV710 form differs only in its title.
class TrimoraSetupDialog : public ModalDialog {
 public:
  TrimoraSetupDialog(TrimoraSettings& group, long accessRight, ILanguageServer* texts, bool tqv710Form);
  INT_PTR Show(HWND owner);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, int code) override;

 private:
  TrimoraSettings& group_;
  long accessRight_;
  ILanguageServer* texts_;
  bool tqv710Form_;
};

// The developer setup dialog (208): fixed texts, no Cancel; "Yes" and "No"
// set the flag at once, and closing in any way keeps it.
class DeveloperSetupDialog : public ModalDialog {
 public:
  explicit DeveloperSetupDialog(long& developerFlag) : flag_(developerFlag) {}
  INT_PTR Show(HWND owner);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, int code) override;

 private:
  long& flag_;
};

}  // namespace linkpane
