/*
 * Implements ProgressWindow on a modeless dialog. Each bar call goes through Bar, which does
 * nothing while there is no window. Range and step set before Create are therefore only stored,
 * and Create applies them to the new bar.
 */
#include "Linkpn/ProgDlg.h"

#include "Linkpn/DialogSupport.h"
#include "Linkpn/DialogTemplates.h"
#include "platform/session/queue.h"
#include "platform/ui/controls.h"

namespace linkpane {

namespace {

constexpr int kStatus = 1005;
constexpr int kBar = 1003;
// String 103 of the program's string table.
constexpr char kProgressTitle[] = "Communication Progress";

// PBM_SETRANGE takes the lower bound in the low word and the upper bound in the high word, so
// SetRange(0, 70000) gives the bar a range of 0 to 4464.
LPARAM Range16(long lower, long upper) {
  return MAKELPARAM(static_cast<WORD>(lower & 0xFFFF), static_cast<WORD>(upper & 0xFFFF));
}

}  // namespace

void RunPendingMessages(HWND dialog) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Posting WM_QUIT again lets the outer message loop still end; pumping stops here.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // IsWindow is checked for each message, because a message dispatched earlier may have
    // destroyed the dialog.
    if (dialog && IsWindow(dialog) && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)) &&
        IsDialogMessageA(dialog, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

INT_PTR ProgressWindow::Proc(HWND, UINT message, WPARAM, LPARAM) {
  switch (message) {
    // Returning TRUE lets the system give the focus to the first control.
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:  // Enter and Escape do not close it
    case WM_CLOSE: return TRUE;
  }
  return FALSE;
}

LRESULT ProgressWindow::Bar(UINT message, WPARAM wParam, LPARAM lParam) {
  return hwnd_ ? SendDlgItemMessageA(hwnd_, kBar, message, wParam, lParam) : 0;
}

void ProgressWindow::Create() {
  if (!MakeModeless(hwnd_, ProgressWindowTemplate(), &ProgressWindow::Proc)) return;
  Bar(PBM_SETRANGE, 0, Range16(lower_, upper_));
  Bar(PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
  Bar(PBM_SETPOS, static_cast<WPARAM>(lower_), 0);
  SetWindowTextA(hwnd_, kProgressTitle);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

void ProgressWindow::Close() { CloseModeless(hwnd_); }

void ProgressWindow::StepIt() {
  if (!hwnd_) return;
  RunPendingMessages(hwnd_);
  Bar(PBM_STEPIT, 0, 0);
}

void ProgressWindow::SetRange(long lower, long upper) {
  lower_ = lower;
  upper_ = upper;
  Bar(PBM_SETRANGE, 0, Range16(lower, upper));
}

void ProgressWindow::SetStep(long step) {
  step_ = step;
  Bar(PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void ProgressWindow::SetStatus(const std::string& text) {
  if (hwnd_) SetDlgItemTextA(hwnd_, kStatus, text.c_str());
}

void ProgressWindow::SetTitle(const std::string& title) {
  if (hwnd_) SetWindowTextA(hwnd_, title.c_str());
}

void ProgressWindow::SetPos(long amount) {
  if (!hwnd_) return;
  RunPendingMessages(hwnd_);
  // PBM_DELTAPOS adds to the current position: at 30, SetPos(15) moves the bar to 45.
  Bar(PBM_DELTAPOS, static_cast<WPARAM>(amount), 0);
}

}  // namespace linkpane
