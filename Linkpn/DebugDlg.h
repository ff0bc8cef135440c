#pragma once
// The developer debug window (213) of the communication object: an ordinary
// resizable top-level window, made hidden, that collects trace lines. Only
// CloseDebugDlg (or the object's end) destroys it; Enter, Escape and the
// close box do nothing. "Save as..." writes the lines as a text file with
// CR LF line ends.
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace linkpane {

class DebugWindow {
 public:
  ~DebugWindow() { Close(); }
  // Makes the window hidden at 0, 0, 250 x 400 (an open one is only brought
  // to the foreground).
  void Create();
  void Close();
  void AddString(const std::string& text);
  // SW_SHOW shows a hidden window, SW_HIDE hides a visible one; other values do nothing.
  void Show(long cmdShow);
  HWND hwnd() const { return hwnd_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
};

// The list's lines, each followed by CR LF.
std::string DebugFileText(const std::vector<std::string>& lines);
// Lays the controls out in a client area of width x height pixels.
void LayoutDebugWindow(HWND window, int width, int height);

}  // namespace linkpane
