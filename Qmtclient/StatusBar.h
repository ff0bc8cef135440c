#pragma once
// CStatusBar: the status bar at the bottom of the parameter setting window
// as a class library's status bar keeps it: a fixed number of panes, each
// with a style (normal, without border, stretched) and a width in pixels.
// The panes lie side by side from the left edge in their widths, each at
// least as wide as its text as the bar draws it; stretched panes share the
// room the others leave (and give up room, down to their own texts, when
// the others need more than the bar has). Texts are kept per pane and
// shown in the pane's style.
//
// One object per main dialog, reused by every window of it. Runs on the
// window's thread.
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace qmt {

inline constexpr UINT kPaneNormal = 0x0000;
inline constexpr UINT kPaneNoBorders = 0x0100;
inline constexpr UINT kPaneStretch = 0x0800;

class CStatusBar {
 public:
  // Makes the bar (child of parent, aligned to the bottom) with panes panes;
  // false when the window cannot be made.
  bool Create(HWND parent, UINT id, int panes);
  // Lets go of the window (it goes with the dialog's window).
  void Detach() {
    m_hWnd = nullptr;
    m_panes.clear();
  }
  bool SetPaneInfo(int index, UINT style, int width);
  bool SetPaneText(int index, const std::string& text);
  const std::string& PaneText(int index) const;
  // The icon resource a pane shows (0: none). The toolkit's bar draws no
  // icons; the number is kept for the window's readers.
  bool SetPaneIcon(int index, int icon);
  int PaneIcon(int index) const;
  // The panes' right edges for a bar of this width.
  std::vector<int> RightEdges(int barWidth) const;
  // Hands the panes to the window again (after the bar changed its size).
  void UpdatePanes() { Apply(); }

  HWND m_hWnd = nullptr;

 private:
  struct Pane {
    UINT style = kPaneNormal;
    int width = 0;
    std::string text;
    int icon = 0;
  };
  // Hands the panes to the window.
  void Apply();
  // The text's width as the bar draws it in its font (0 without the window).
  int TextWidth(const std::string& text) const;
  // The bar draws a pane's text 3 pixels inside its left edge and 4 inside
  // its right one (its sunken frame ends 2 pixels before the next pane).
  static constexpr int kPaneTextMargins = 8;
  std::vector<Pane> m_panes;
};

}  // namespace qmt
