/*
 * Runs the main dialog from an in-memory template. DoModal passes the object pointer as the
 * creation parameter, and DialogProc keeps it in DWLP_USER to route later messages to member
 * handlers. A global pointer, set by the constructor and cleared by the destructor, lets the
 * automation proxy reach the dialog. Start runs BuildFBLists and shows each log it reports. While
 * a proxy is attached, closing only hides the window; releasing the proxy then posts WM_CLOSE to a
 * hidden dialog.
 */
#include "blockseek/BlockseekDlg.h"

#include "blockseek/AutoProxy.h"
#include "platform/session/window.h"
#include "platform/ui/controls.h"
#include "platform/ui/icons.h"

namespace blockseek {
namespace {

CBlockseekDlg* g_dialog = nullptr;

INT_PTR AboutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

CBlockseekDlg* TheDialog() { return g_dialog; }

CBlockseekDlg::CBlockseekDlg() : m_hIcon(tqv::ui::LoadLetterIcon(IDR_MAINFRAME, "B", RGB(0, 120, 60))) { g_dialog = this; }

CBlockseekDlg::~CBlockseekDlg() {
  // The pointer is cleared only if it still names this object, so destroying an older dialog after
  // a newer one was built leaves the newer one reachable.
  if (g_dialog == this) g_dialog = nullptr;
}

const DialogTemplate& CBlockseekDlg::Template() {
  // The lambda builds the template once, on first use, and the function-local static keeps the
  // returned reference valid for every later dialog; sizes and positions are dialog units.
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.caption = "Blockseek";
    d.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    d.exStyle = WS_EX_APPWINDOW;
    d.cx = 243;
    d.cy = 138;
    d.items = {
        MakeDialogItem("Edit", "", IDC_LOG, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_BORDER, 7,
                       7, 229, 103),
        MakeDialogItem("Button", "Start", IDC_START, BS_PUSHBUTTON | WS_TABSTOP, 72, 115, 46, 15),
        MakeDialogItem("Button", "Close", IDC_CLOSE, BS_PUSHBUTTON | WS_TABSTOP, 125, 115, 45, 14),
    };
    return d;
  }();
  return t;
}

const DialogTemplate& CBlockseekDlg::AboutTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.caption = "About Blockseek";
    d.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    d.cx = 235;
    d.cy = 55;
    d.items = {
        MakeDialogItem("Static", "", -1, SS_ICON, 11, 17, 20, 20),
        MakeDialogItem("Static", "Blockseek Version 1.0", -1, SS_LEFT | SS_NOPREFIX, 40, 10, 119, 8),
        MakeDialogItem("Static", "Rebuilds the function block lists of every project.", -1, SS_LEFT, 40, 25, 119,
                       16),
        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7, 50, 14),
    };
    return d;
  }();
  return t;
}

INT_PTR CBlockseekDlg::DoModal() {
  return DialogBoxIndirectParamA(nullptr, &Template(), nullptr, &CBlockseekDlg::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

INT_PTR CBlockseekDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Messages that arrive before WM_INITDIALOG find no pointer in DWLP_USER, and the check below
    // returns FALSE for them, so the pointer must be stored here before OnInitDialog runs.
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CBlockseekDlg*>(lParam);
    self->m_hwnd = hwnd;
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = reinterpret_cast<CBlockseekDlg*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!self) return FALSE;
  switch (msg) {
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a system command, so they are masked off before
      // comparing with the About item added in OnInitDialog.
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        DialogBoxIndirectParamA(nullptr, &AboutTemplate(), hwnd, AboutProc, 0);
        return TRUE;
      }
      return FALSE;
    // The caption's close button ends the dialog with IDCANCEL, while the Close button uses IDOK;
    // both go through CanExit.
    case WM_CLOSE: self->OnClose(IDCANCEL); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_START: self->OnStart(); return TRUE;
        case IDC_CLOSE: self->OnClose(IDOK); return TRUE;
        case IDOK:
        case IDCANCEL: self->OnClose(LOWORD(wParam)); return TRUE;
        default: break;
      }
      return FALSE;
    default: return FALSE;
  }
}

void CBlockseekDlg::OnInitDialog() {
  HMENU system = GetSystemMenu(m_hwnd, FALSE);
  if (system) {
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(system, MF_STRING, IDM_ABOUTBOX, "&About Blockseek...");
  }
  // WPARAM 1 sets the large icon and 0 the small one, so one icon serves both.
  SendMessageA(m_hwnd, WM_SETICON, 1, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(m_hwnd, WM_SETICON, 0, reinterpret_cast<LPARAM>(m_hIcon));
  m_state.log = kStartText;
  ShowLog(m_state.log);
}

void CBlockseekDlg::ShowLog(const std::string& log) { SetDlgItemTextA(m_hwnd, IDC_LOG, log.c_str()); }

void CBlockseekDlg::OnStart() {
  // BuildFBLists runs inside this handler, so Close stays disabled until it returns; the callback
  // puts each log it passes into the edit control.
  EnableWindow(GetDlgItem(m_hwnd, IDC_CLOSE), FALSE);
  BuildFBLists(m_state, [this](const std::string& log) { ShowLog(log); });
  EnableWindow(GetDlgItem(m_hwnd, IDC_CLOSE), TRUE);
}

bool CBlockseekDlg::CanExit() {
  // With a proxy attached, the window is only hidden and false stops EndDialog, so the modal loop
  // goes on for the client.
  if (m_pAutoProxy) {
    ShowWindow(m_hwnd, SW_HIDE);
    return false;
  }
  return true;
}

void CBlockseekDlg::OnClose(INT_PTR result) {
  if (CanExit()) EndDialog(m_hwnd, result);
}

void CBlockseekDlg::ProxyReleased() {
  // Clearing the pointer first lets the posted WM_CLOSE pass CanExit and end the dialog.
  m_pAutoProxy = nullptr;
  // Nobody can see a hidden dialog: the application ends with the last client.
  if (m_hwnd && !IsWindowVisible(m_hwnd)) PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
}

}  // namespace blockseek
