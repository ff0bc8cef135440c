#pragma once
// The print dialogs. CQmtPrintDialog is the system's print dialog with this
// library's own template 1538: besides the printer it offers the setting
// groups, the kinds of value ("Terminal values", "QMT values") and printing
// into a text file. CPrintSetupDlg (template 203) is the plain dialog of
// the same look for a computer without printer: only printing into a file.
// Both open the header and footer dialog (EditHeaderFooter). The dialogs
// only collect choices; the print object fills and stores them.
#include <string>

#include "inkwell/DialogTexts.h"
#include "platform/com/com_ptr.h"
#include "platform/print/print.h"
#include "platform/ui/common_dialogs.h"

namespace inkwell {

// What both print dialogs hold and share: their text tables, the text
// server, the setting groups, the kinds of value, the print-to-file choice,
// the station and the header-changed flag of the header and footer dialog.
class CPrintDialogBase {
 public:
  // The controls of the members above in one template.
  struct Controls {
    int groups[4];
    int printToFile, fileName, browse, headerFooter, terminalValues, toolValues;
  };
  explicit CPrintDialogBase(const Controls& controls) : m_controls(controls) {}

  // E_POINTER when given none.
  HRESULT SetLanguageServer(ILanguageServer* server);
  void SetTextTables(const DialogTextTable* printTexts, const DialogTextTable* headerTexts);

  // Runs the header and footer editing: loads the environment file's values
  // and the layout's bitmap, shows the dialog and stores what changed; sets
  // m_headerChanged (1 after OK with changes, 0 after OK without; Cancel
  // keeps it). owner: the window that owns the print dialog.
  void EditHeaderFooter(HWND owner);

  int m_headerChanged = 0;
  int m_group[4] = {1, 1, 1, 1};
  int m_printToFile = 0;
  std::string m_fileName;
  int m_terminalValues = 0;
  int m_toolValues = 0;
  std::string m_station;

 protected:
  // StationBayTerminal of the printer settings store; "" when unreadable.
  void ReadStation();
  // Shows the members in the controls, or takes them back (save).
  void Exchange(HWND dialog, bool save);
  // The commands both dialogs answer alike: the file name typed (taken at
  // once), Browse, Header/Footer. False for any other.
  bool OnSharedCommand(HWND dialog, int id, int code);
  void Browse(HWND dialog);

  const Controls m_controls;

  tqv::com::ComPtr<ILanguageServer> m_textServer;
  // Set while members are shown in the controls: the change notifications
  // that showing causes take nothing back.
  bool m_showing = false;
  const DialogTextTable* m_printTexts = nullptr;
  const DialogTextTable* m_headerTexts = nullptr;
};

class CPrintSetupDlg : public CPrintDialogBase {
 public:
  explicit CPrintSetupDlg(HWND parent);
  INT_PTR DoModal();

  // Radio 1060 ("&Selection"): 0 when chosen, -1 when not; radio 1059
  // ("&All") the same.
  int m_selection = 0;
  int m_all = -1;

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog);
  BOOL OnCommand(HWND dialog, int id, int code);
  void ExchangeRange(HWND dialog, bool save);

  HWND m_parent;
};

class CQmtPrintDialog : public CPrintDialogBase {
 public:
  // printSetupOnly is always false here; flags: the PRINTDLG flags.
  CQmtPrintDialog(bool printSetupOnly, DWORD flags, HWND parent);
  ~CQmtPrintDialog();
  CQmtPrintDialog(const CQmtPrintDialog&) = delete;
  CQmtPrintDialog& operator=(const CQmtPrintDialog&) = delete;

  // IDOK or IDCANCEL (also when there is no printer to choose).
  INT_PTR DoModal();
  // The default printer without showing anything; false when there is none.
  bool GetDefaults();
  DWORD Flags() const { return m_pd.Flags; }
  // The chosen printer after DoModal or GetDefaults.
  bool GetDevMode(DEVMODEA& mode) const;
  std::string GetDriverName() const;
  std::string GetDeviceName() const;
  std::string GetPortName() const;

 private:
  static UINT_PTR HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog);
  BOOL OnCommand(HWND dialog, int id, int code);
  void ShowFileChoice(HWND dialog);
  std::string DevName(int which) const;
  void FreeHandles();

  PRINTDLGA m_pd;
  HWND m_dialog = nullptr;
};

}  // namespace inkwell
