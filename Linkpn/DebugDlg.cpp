/*
 * Runs the modeless debug window. Create makes it from its template, AddString appends a line to
 * its list box and selects it, Show toggles its visibility, and Close destroys it through
 * CloseModeless. The window procedure lays the controls out again on every resize, clears the list
 * or saves it through a save-file dialog, and ignores close requests.
 */
#include "Linkpn/DebugDlg.h"

#include "Linkpn/DialogSupport.h"
#include "Linkpn/DialogTemplates.h"
#include "platform/fs/file_api.h"
#include "platform/fs/named_output.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace linkpane {

namespace {

constexpr int kList = 243;
constexpr int kClear = 244;
constexpr int kSaveAs = 251;

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  // Each row's length is queried separately, and the buffer adds one byte for the terminating NUL.
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    // A negative length (LB_ERR) gives an empty line.
    std::string line(length > 0 ? length : 0, '\0');
    std::vector<char> buffer(line.size() + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
    lines.emplace_back(buffer.data());
  }
  return lines;
}

void SaveList(HWND window) {
  // The save dialog starts with the name Debug.txt in the folder GetTempPathA reports.
  char file[MAX_PATH] = "Debug.txt";
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  OPENFILENAMEA ofn;
  ofn.hwndOwner = window;
  // "Text files (*.txt) | *.txt||" with its bars as separators.
  static const char kFilter[] = "Text files (*.txt) \0 *.txt\0\0";
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // When the user cancels or the dialog fails, nothing is written.
  if (!GetSaveFileNameA(&ofn)) return;
  const std::string text = DebugFileText(ListLines(GetDlgItem(window, kList)));
  // Written whole or not at all as the output a person named (a pipe that
  // nobody reads or a folder there is refused at once); a file that cannot
  // be made is not reported.
  tqv::fs::WriteNamedOutput(file, text);
}

}  // namespace

std::string DebugFileText(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last one included, ends in CR LF. For example, {"a","b"} gives "a\r\nb\r\n",
  // and no lines give an empty text.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

void LayoutDebugWindow(HWND window, int w, int h) {
  auto place = [&](int id, int left, int top, int right, int bottom) {
    SetWindowPos(GetDlgItem(window, id), nullptr, left, top, right - left, bottom - top, SWP_NOZORDER);
  };
  // The list fills the area with 10-pixel margins and leaves 50 pixels below for the buttons.
  // Clear is 100 wide and ends at the centre, and Save as starts 5 pixels to its right. For
  // example, a 250 x 400 client area puts the list at 10..240 x 10..350, Clear at 25..125 x
  // 355..390 and Save as at 130..230.
  place(kList, 10, 10, w - 10, h - 50);
  place(kClear, w / 2 - 100, h - 45, w / 2, h - 10);
  place(kSaveAs, w / 2 + 5, h - 45, w / 2 + 105, h - 10);
}

INT_PTR DebugWindow::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Returning TRUE lets the system set the default focus.
    case WM_INITDIALOG: return TRUE;
    case WM_SIZE:
      LayoutDebugWindow(dialog, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_CLOSE: return TRUE;  // only CloseDebugDlg ends it
    case WM_COMMAND:
      // Only button clicks are handled; any other notification goes to default handling.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (LOWORD(wParam) == kClear) SendDlgItemMessageA(dialog, kList, LB_RESETCONTENT, 0, 0);
      if (LOWORD(wParam) == kSaveAs) SaveList(dialog);
      return TRUE;  // Enter and Escape included
  }
  return FALSE;
}

void DebugWindow::Create() {
  // An existing window is only brought forward, so its size and position are kept.
  if (!MakeModeless(hwnd_, DebugWindowTemplate(), &DebugWindow::Proc)) return;
  // 0, 0 without SWP_NOMOVE also moves the window to the screen's top-left corner; the resize
  // sends WM_SIZE, which lays out the controls.
  SetWindowPos(hwnd_, nullptr, 0, 0, 250, 400, SWP_NOZORDER);
  SetForegroundWindow(hwnd_);
}

void DebugWindow::Close() { CloseModeless(hwnd_); }

void DebugWindow::AddString(const std::string& text) {
  if (!hwnd_) return;
  const LRESULT index = SendDlgItemMessageA(hwnd_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // LB_ADDSTRING returns the new row's index, or a negative value on failure; selecting the row
  // scrolls the newest line into view.
  if (index >= 0) SendDlgItemMessageA(hwnd_, kList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DebugWindow::Show(long cmdShow) {
  if (!hwnd_) return;
  // The state is checked first, so a call that would not change it makes no ShowWindow call.
  const bool visible = IsWindowVisible(hwnd_);
  if (cmdShow == SW_SHOW && !visible) ShowWindow(hwnd_, SW_SHOW);
  if (cmdShow == SW_HIDE && visible) ShowWindow(hwnd_, SW_HIDE);
}

}  // namespace linkpane
