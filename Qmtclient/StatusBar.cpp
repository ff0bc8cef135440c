/*
 * Keeps each pane's style, width, text and icon in m_panes and passes them to a common-controls
 * status window. Create sizes the pane list, and SetPaneInfo or SetPaneText change one entry.
 * Apply then takes the bar's current client width, computes right edges with RightEdges and
 * resends every text. SetPaneText skips that full layout when neither the old nor the new text
 * overflows its pane. Without a window, Apply and TextWidth do nothing, and texts count as zero
 * width.
 */
#include "Qmtclient/StatusBar.h"

#include <algorithm>

#include "platform/gdi/record.h"

namespace qmt {

bool CStatusBar::Create(HWND parent, UINT id, int panes) {
  m_hWnd = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
  if (!m_hWnd) return false;
  // Replaces any earlier panes with default ones (normal style, width 0, no text).
  m_panes.assign(static_cast<size_t>(panes), Pane{});
  Apply();
  return true;
}

bool CStatusBar::SetPaneInfo(int index, UINT style, int width) {
  if (index < 0 || index >= static_cast<int>(m_panes.size())) return false;
  m_panes[static_cast<size_t>(index)].style = style;
  m_panes[static_cast<size_t>(index)].width = width;
  Apply();
  return true;
}

bool CStatusBar::SetPaneText(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(m_panes.size())) return false;
  Pane& pane = m_panes[static_cast<size_t>(index)];
  // A text wider than the pane's own width (or one that was) moves the panes.
  const bool wide = TextWidth(pane.text) + kPaneTextMargins > pane.width || TextWidth(text) + kPaneTextMargins > pane.width;
  pane.text = text;
  if (wide) {
    Apply();
  } else if (m_hWnd) {
    // The low byte of wParam is the pane index, and or-ing in kPaneNoBorders asks the control to
    // draw that pane without a border.
    SendMessageA(m_hWnd, SB_SETTEXTA, static_cast<WPARAM>(index) | (m_panes[static_cast<size_t>(index)].style & kPaneNoBorders),
                 reinterpret_cast<LPARAM>(text.c_str()));
  }
  return true;
}

const std::string& CStatusBar::PaneText(int index) const {
  // A static empty string lets an out-of-range index still return a reference.
  static const std::string none;
  return index >= 0 && index < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(index)].text : none;
}

int CStatusBar::TextWidth(const std::string& text) const {
  if (!m_hWnd || text.empty()) return 0;
  HDC dc = GetDC(m_hWnd);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
  // Falls back to the stock GUI font when the bar has none, and puts the old font back before the
  // DC is released.
  HGDIOBJ old = SelectObject(dc, font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  const int width = tqv::gdi::DrawnTextExtent(dc, text);
  SelectObject(dc, old);
  ReleaseDC(m_hWnd, dc);
  return width;
}

std::vector<int> CStatusBar::RightEdges(int barWidth) const {
  // A pane is at least as wide as its text and the bar's margins around it;
  // what that adds comes out of the stretched panes' room, and when there
  // is none, out of the stretched panes themselves (down to their own texts).
  std::vector<int> widths, needs;
  int room = barWidth;
  int added = 0;
  int stretched = 0;
  for (const Pane& p : m_panes) {
    const int text = TextWidth(p.text);
    needs.push_back(text > 0 ? text + kPaneTextMargins : 0);
    widths.push_back(std::max(p.width, needs.back()));
    added += widths.back() - p.width;
    room -= widths.back();
    if (p.style & kPaneStretch) ++stretched;
  }
  // A bar narrower than the declared widths takes back from stretched panes at most what text
  // growth added. For a 150-pixel bar with a normal pane widened from 100 to 120 and a stretched
  // pane of 50, room is -20 and added is 20, so room stays -20.
  if (room < 0) room = std::max(room, -added);
  std::vector<int> rights;
  int right = 0;
  for (size_t i = 0; i < m_panes.size(); ++i) {
    right += widths[i];
    if ((m_panes[i].style & kPaneStretch) && stretched > 0) {
      // Continuing that example, the stretched pane's share is max(-20, 0 - 50) = -20, which puts
      // its right edge at 150. With 131 pixels of room and two stretched panes, the first gets 65
      // and the last gets the remaining 66.
      const int share = std::max(room / stretched, needs[i] - widths[i]);
      right += share;
      room -= share;
      --stretched;
    }
    rights.push_back(right);
  }
  return rights;
}

void CStatusBar::Apply() {
  if (!m_hWnd) return;
  RECT bar{};
  GetClientRect(m_hWnd, &bar);
  std::vector<int> rights = RightEdges(static_cast<int>(bar.right - bar.left));
  // With no panes, a single part reaching the right edge (-1) is sent, so SB_SETPARTS always gets
  // at least one part.
  if (rights.empty()) rights.push_back(-1);
  SendMessageA(m_hWnd, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
  for (size_t i = 0; i < m_panes.size(); ++i) {
    SendMessageA(m_hWnd, SB_SETTEXTA, i | (m_panes[i].style & kPaneNoBorders),
                 reinterpret_cast<LPARAM>(m_panes[i].text.c_str()));
  }
}

bool CStatusBar::SetPaneIcon(int index, int icon) {
  // Only stores the number; nothing is sent to the window.
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) return false;
  m_panes[static_cast<size_t>(index)].icon = icon;
  return true;
}

int CStatusBar::PaneIcon(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) return 0;
  return m_panes[static_cast<size_t>(index)].icon;
}

}  // namespace qmt
