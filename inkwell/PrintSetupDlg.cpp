// CPrintSetupDlg: the print dialog of a computer without printer (template
// 203): only printing into a file; the printer and copies parts are
// disabled.
#include "inkwell/DialogItems.h"
#include "inkwell/DialogTemplates.h"
#include "inkwell/PrintDialogs.h"
#include "platform/ui/controls.h"

namespace inkwell {
namespace {

// The two print-range radio buttons; OnCommand keeps them exclusive itself by giving the clicked
// one 0 and the other -1.
constexpr int kAll = 1059, kSelection = 1060;
const CPrintDialogBase::Controls kControls = {{234, 235, 236, 237}, 239, 238, 240, 232, 245, 249};

}  // namespace

// Print to file is set here and again in OnInitDialog, since this dialog offers no printer.
CPrintSetupDlg::CPrintSetupDlg(HWND parent) : CPrintDialogBase(kControls), m_parent(parent) { m_printToFile = 1; }

INT_PTR CPrintSetupDlg::DoModal() {
  return DialogBoxIndirectParamA(nullptr, &PrintSetupTemplate(), m_parent, &CPrintSetupDlg::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

// The two radio buttons of the print range are groups of their own.
void CPrintSetupDlg::ExchangeRange(HWND dialog, bool save) {
  if (save) {
    // Saving stores 0 for a checked button and -1 for an unchecked one; loading checks a button
    // only when its member is 0.
    m_selection = Checked(dialog, kSelection) ? 0 : -1;
    m_all = Checked(dialog, kAll) ? 0 : -1;
    return;
  }
  SetChecked(dialog, kSelection, m_selection == 0);
  SetChecked(dialog, kAll, m_all == 0);
}

BOOL CPrintSetupDlg::OnInitDialog(HWND dialog) {
  // The controls are filled, LocaliseDialog runs when texts are set, and they are filled again;
  // m_printToFile is forced to 1 and the file name cleared in between, so the second pass shows
  // those values.
  Exchange(dialog, false);
  ExchangeRange(dialog, false);
  m_printToFile = 1;
  m_fileName.clear();
  if (m_printTexts) LocaliseDialog(dialog, m_textServer.Get(), 2364, *m_printTexts, 0);
  Exchange(dialog, false);
  ExchangeRange(dialog, false);
  ReadStation();
  return TRUE;
}

BOOL CPrintSetupDlg::OnCommand(HWND dialog, int id, int code) {
  // Commands that OnSharedCommand handles stop here. Below, a range button notification other than
  // BN_CLICKED returns FALSE.
  if (OnSharedCommand(dialog, id, code)) return TRUE;
  switch (id) {
    case kAll:
      if (code != BN_CLICKED) return FALSE;
      m_all = 0;
      m_selection = -1;
      ExchangeRange(dialog, false);
      return TRUE;
    case kSelection:
      if (code != BN_CLICKED) return FALSE;
      m_all = -1;
      m_selection = 0;
      ExchangeRange(dialog, false);
      return TRUE;
    case IDOK:
      // OK reads the controls back into the members before closing; Cancel closes without reading,
      // so the members keep their earlier values.
      Exchange(dialog, true);
      ExchangeRange(dialog, true);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CPrintSetupDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The object pointer lives in DWLP_USER. Until WM_INITDIALOG stores the lParam that DoModal
  // passed, self is null and WM_COMMAND is ignored.
  auto* self = reinterpret_cast<CPrintSetupDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return reinterpret_cast<CPrintSetupDlg*>(lParam)->OnInitDialog(dialog);
  }
  if (message == WM_COMMAND && self) return self->OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
  return FALSE;
}

}  // namespace inkwell
