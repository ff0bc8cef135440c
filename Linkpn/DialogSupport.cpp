/*
 * Binds modal dialog objects to their windows and routes messages to them, makes and closes the
 * modeless windows, and wraps combo box, text server and enable calls. DoModal passes this as the
 * creation parameter. Proc stores it in DWLP_USER at WM_INITDIALOG and reads it back for every
 * later message.
 */
#include "Linkpn/DialogSupport.h"

#include "outside/langserver/text_client.h"

namespace linkpane {

INT_PTR ModalDialog::DoModal(const DialogTemplate& tmpl, HWND owner) {
  // This blocks until EndDialog, and Proc uses this throughout, so the object must outlive the
  // call.
  return DialogBoxIndirectParamA(nullptr, &tmpl, owner, &ModalDialog::Proc, reinterpret_cast<LPARAM>(this));
}

INT_PTR ModalDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that come before WM_INITDIALOG find no pointer stored yet and get FALSE from the
  // check below.
  auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<ModalDialog*>(lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    self->hwnd_ = dialog;
    // hwnd_ is set before OnInitDialog runs, so the handler can use it.
    return self->OnInitDialog();
  }
  if (!self) return FALSE;
  // LOWORD is the control id and HIWORD the notification code.
  if (message == WM_COMMAND) return self->OnCommand(LOWORD(wParam), HIWORD(wParam));
  if (message == WM_DESTROY) {
    self->OnDestroy();
    return FALSE;
  }
  return FALSE;
}

bool MakeModeless(HWND& hwnd, const DialogTemplate& tmpl, DLGPROC proc) {
  // IsWindow also catches a handle whose window was destroyed elsewhere; in that case a new window
  // is made.
  if (hwnd && IsWindow(hwnd)) {
    SetForegroundWindow(hwnd);
    return false;
  }
  // No owner and a zero parameter are passed, so the modeless procedures, such as the static
  // DebugWindow::Proc, get no object pointer.
  hwnd = CreateDialogIndirectParamA(nullptr, &tmpl, nullptr, proc, 0);
  return hwnd != nullptr;
}

void CloseModeless(HWND& hwnd) {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  // The handle is cleared in every case, so the next MakeModeless makes a fresh window.
  hwnd = nullptr;
}

void ComboAdd(HWND dialog, int id, const std::string& text) {
  SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ComboSelect(HWND dialog, int id, int index) {
  // An index of -1 becomes all bits set in WPARAM, which CB_SETCURSEL takes as clearing the
  // selection.
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int ComboSelection(HWND dialog, int id) {
  // CB_ERR, which is -1, is what a combo with no selection returns.
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

int ComboCount(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0)); }

void ComboAddNumbers(HWND dialog, int id, int top) {
  for (int n = 1; n <= top; ++n) ComboAdd(dialog, id, std::to_string(n));
}

std::string ServerText(ILanguageServer* server, long number) {
  return tqv::langserver::TextOrAnsi(server, number, "");
}

void ApplyTexts(HWND dialog, ILanguageServer* server, long titleNumber, const TextTable& controls) {
  // The title and each control get an empty text wherever the server refuses the number.
  SetWindowTextA(dialog, ServerText(server, titleNumber).c_str());
  for (const auto& [id, number] : controls) SetDlgItemTextA(dialog, id, ServerText(server, number).c_str());
}

void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enable) {
  for (int id : ids) EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

}  // namespace linkpane
