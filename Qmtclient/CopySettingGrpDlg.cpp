/*
 * Builds the copy dialog's modal template. It fills the destination list with groups 1 to m_count
 * and then the "All" text, and removes the source group. On OK it turns the chosen item into the
 * end code.
 */
#include "Qmtclient/CopySettingGrpDlg.h"

#include <cstdlib>

namespace qmt {

CCopySettingGrpDlg::CCopySettingGrpDlg(HWND parent) : CClientDialog(Template(), parent) {}

const DialogTemplate& CCopySettingGrpDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("Copy Setting Group", 160, 62);
    d.items = {
        MakeDialogItem("Static", "Source:", 234, SS_LEFT, 7, 9, 50, 10),
        MakeDialogItem("Static", "", IDC_SOURCE, SS_LEFT, 62, 9, 40, 10),
        MakeDialogItem("Static", "Destination:", 235, SS_LEFT, 7, 25, 50, 10),
        MakeDialogItem("ComboBox", "", IDC_DESTINATION, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 62, 23, 40, 80),
        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 108, 7, 45, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 108, 25, 45, 14),
    };
    return d;
  }();
  return t;
}

BOOL CCopySettingGrpDlg::OnInitDialog() {
  // The same m_all fills the last list item and is the text OnOK compares against.
  ServerText(2055, &m_all);
  HWND list = GetDlgItem(m_hWnd, IDC_DESTINATION);
  // Source "3" gives index 2, the place of group 3 in the list.
  const int source = std::atoi(m_source.c_str()) - 1;
  for (int i = 1; i <= m_count; ++i)
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
  SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_all.c_str()));
  SendMessageA(list, CB_DELETESTRING, static_cast<WPARAM>(source), 0);
  const auto remaining = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
  // Selects the item that moved into the removed source's place. With count 4 and source "2", the
  // list becomes 1,3,4,All and index 1 picks "3". With source "4", 3 % 4 = 3 picks All.
  if (remaining > 0 && source >= 0) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(source % remaining), 0);
  SetTextFromServer(0, 2050);
  SetTextFromServer(234, 2051);
  SetTextFromServer(235, 2052);
  SetTextFromServer(IDOK, 2053);
  SetTextFromServer(IDCANCEL, 2054);
  SetDlgItemTextA(m_hWnd, IDC_SOURCE, m_source.c_str());
  return TRUE;
}

void CCopySettingGrpDlg::OnOK() {
  HWND list = GetDlgItem(m_hWnd, IDC_DESTINATION);
  const auto item = static_cast<int>(SendMessageA(list, CB_GETCURSEL, 0, 0));
  if (item < 0) return;  // nothing chosen: the dialog stays
  char text[64] = {};
  SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
  // Compared as text first, since atoi of "All" would give 0.
  if (m_all == text) {
    EndDialog(m_hWnd, kAllCode);
    return;
  }
  // Group "3" ends with 3 - 101 = -98, which the caller turns into -98 + 100 = 2.
  EndDialog(m_hWnd, std::atoi(text) - 101);
}

}  // namespace qmt
