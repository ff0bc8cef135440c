#include "common/dialog/DebugDialog.h"

#include "platform/ui/controls.h"

namespace {

DialogTemplate MakeTemplate() {
  DialogTemplate t;
  t.caption = "Developer Setup";
  t.style |= DS_MODALFRAME | DS_CENTER;
  t.cx = 130;
  t.cy = 70;
  t.items.push_back(MakeDialogItem("Button", "Developer", -1, BS_GROUPBOX, 7, 7, 116, 36));
  t.items.push_back(MakeDialogItem("Button", "Yes", CDebugDialog::IDC_YES, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 20, 40, 10));
  t.items.push_back(MakeDialogItem("Button", "No", CDebugDialog::IDC_NO, BS_AUTORADIOBUTTON, 70, 20, 40, 10));
  t.items.push_back(MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 40, 50, 50, 14));
  return t;
}

}  // namespace

const DialogTemplate& CDebugDialog::Template() {
  static const DialogTemplate tmpl = MakeTemplate();
  return tmpl;
}

INT_PTR CDebugDialog::DoModal(HWND owner) {
  return DialogBoxIndirectParamA(nullptr, &Template(), owner, &CDebugDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

BOOL CDebugDialog::OnInitDialog(HWND dialog) {
  ReadStatus();
  CheckRadioButton(dialog, IDC_YES, IDC_NO, IsLogOn() == 1 ? IDC_YES : IDC_NO);
  return TRUE;
}

void CDebugDialog::OnOK(HWND dialog) {
  SetStatus(IsDlgButtonChecked(dialog, IDC_YES) == BST_CHECKED);
  EndDialog(dialog, IDOK);
}

INT_PTR CDebugDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CDebugDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<CDebugDialog*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      return self->OnInitDialog(dialog);
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && self) {
        self->OnOK(dialog);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {  // system menu or Escape: nothing changes
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
