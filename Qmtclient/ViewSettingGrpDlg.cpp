/*
 * Shows a modal dialog, laid out in code, for picking a setting group from a drop-down list;
 * SetCurrentGroup and SetGroupCount must be called before it runs, since OnInitDialog reads both
 * to fill the list and pick the shown entry. OK ends the dialog with the chosen position shifted
 * down by 100.
 */
#include "Qmtclient/ViewSettingGrpDlg.h"

#include <string>

namespace qmt {

CViewSettingGrpDlg::CViewSettingGrpDlg(HWND parent) : CClientDialog(Template(), parent) {}

const DialogTemplate& CViewSettingGrpDlg::Template() {
  // Built once on the first call and shared by every instance of the dialog.
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("View Setting Group", 124, 52);
    d.items = {
        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 31, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 66, 31, 50, 14),
        MakeDialogItem("Static", "Setting Group:", 240, SS_LEFT, 7, 8, 50, 11),
        // Not sorted: "10" must stay after "9".
        MakeDialogItem("ComboBox", "", IDC_GROUP, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 66, 7, 50, 55),
    };
    return d;
  }();
  return t;
}

BOOL CViewSettingGrpDlg::OnInitDialog() {
  HWND combo = GetDlgItem(m_hWnd, IDC_GROUP);
  // With a count of 3 the list holds "1", "2", "3", and a current group of 2 selects "3".
  for (int i = 1; i <= m_count; ++i)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(m_current), 0);
  SetTextFromServer(0, 2090);
  SetTextFromServer(240, 2091);
  SetTextFromServer(IDOK, 2092);
  SetTextFromServer(IDCANCEL, 2093);
  return TRUE;
}

void CViewSettingGrpDlg::OnOK() {
  const auto index = static_cast<int>(SendMessageA(GetDlgItem(m_hWnd, IDC_GROUP), CB_GETCURSEL, 0, 0));
  // Choosing "3" gives position 2, so the dialog ends with -98.
  EndDialog(m_hWnd, index - 100);
}

}  // namespace qmt
