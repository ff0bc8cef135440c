/*
 * Shared parts of the small modal dialogs. DoModal passes the object to DialogProc, which on
 * WM_INITDIALOG stores it in DWLP_USER, sets m_hWnd, hooks PreTranslateMessage and calls
 * OnInitDialog. Later messages go to OnCommand for WM_COMMAND, where OK and Cancel reach OnOK and
 * OnCancel, or to OnMessage.
 */
#include "Qmtclient/ClientDialog.h"

#include "Qmtclient/ClientText.h"

namespace qmt {

DialogTemplate ModalTemplate(const char* caption, int cx, int cy) {
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = cx;
  t.cy = cy;
  return t;
}

int TypedCharacter(const MSG& msg) {
  if (msg.message == WM_CHAR) return static_cast<int>(msg.wParam);
  // GetKeyState is negative while a key is down; Ctrl with Alt is left out, and Ctrl+D gives 'D' -
  // 'A' + 1 = 4.
  if (msg.message == WM_KEYDOWN && msg.wParam >= 'A' && msg.wParam <= 'Z' && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_MENU) >= 0)
    return static_cast<int>(msg.wParam - 'A' + 1);
  return 0;
}

INT_PTR CClientDialog::DoModal() {
  if (m_hWnd) return -1;
  const INT_PTR result =
      DialogBoxIndirectParamA(nullptr, &m_template, m_parent, &CClientDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  // Cleared after the loop ends so the same object may be shown again.
  m_hWnd = nullptr;
  return result;
}

HRESULT CClientDialog::SetLanguageServer(ILanguageServer* server) {
  if (!server) return E_POINTER;
  m_pLanguage = server;
  return S_OK;
}

bool CClientDialog::OnCommand(UINT id, UINT) {
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

bool CClientDialog::ServerText(long number, std::string* text) const {
  if (!m_pLanguage) return false;
  BSTR value = nullptr;
  if (FAILED(m_pLanguage->GetText(number, &value))) return false;
  *text = Ansi(value);
  SysFreeString(value);
  return true;
}

void CClientDialog::SetTextFromServer(int control, long number) {
  std::string text;
  if (!ServerText(number, &text)) return;
  if (control == 0)
    SetWindowTextA(m_hWnd, text.c_str());
  else
    SetDlgItemTextA(m_hWnd, control, text.c_str());
}

INT_PTR CClientDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_INITDIALOG find no pointer stored and get FALSE below.
  auto* self = reinterpret_cast<CClientDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CClientDialog*>(lParam);
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    self->m_hWnd = hwnd;
    tqv::ui::DialogHooks hooks;
    hooks.preTranslate = [self](MSG* m) { return self->PreTranslateMessage(m); };
    tqv::ui::SetDialogHooks(hwnd, std::move(hooks));
    return self->OnInitDialog();
  }
  if (!self) return FALSE;
  if (msg == WM_COMMAND) return self->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
  bool handled = false;
  const INT_PTR answer = self->OnMessage(msg, wParam, lParam, &handled);
  // FALSE hands unhandled messages to the default dialog processing.
  return handled ? answer : FALSE;
}

}  // namespace qmt
