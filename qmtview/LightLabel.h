#pragma once
// Windowless labels of the control and its rows, as the design's labels
// are: a caption at a place in twips, drawn by the window that holds them,
// opaque on that window's background (later labels over earlier ones). A
// caption marks a letter with "&" and shows "&&" as "&". Auto-sized labels
// take the width of their caption. All text is in the control's font
// (8.25 pt: 11 pixels high), bold or underlined where set.
#include <string>

#include "platform/gdi/gdi.h"
#include "qmtview/Twips.h"

namespace qmtview {

// The control's font, shared (never deleted).
HFONT ControlFont(bool bold = false, bool underline = false);
// The width in twips of a caption as shown (after "&" marks): the room it
// takes as drawn, so that it shows whole.
long CaptionWidth(const std::string& caption, bool bold = false);
// The caption as shown: "&x" gives "x", "&&" gives "&".
std::string ShownCaption(const std::string& caption);
// Every "&" doubled, so that a text shows as written.
std::string DoubleAmpersands(const std::string& text);

struct LightLabel {
  TwipsRect r;
  std::string caption;
  bool visible = true;
  bool autoSize = false;
  bool bold = false;
  bool underline = false;
  bool border = false;
  // A caption wider than a label of fixed width ends in "..." at its edge
  // rather than being cut through a letter.
  bool ellipsis = false;
  COLORREF color = RGB(0, 0, 0);

  void SetCaption(const std::string& text);
  void SetBold(bool b);
  // Paints at the label's place; back is the holder's background.
  void Paint(HDC hdc, COLORREF back) const;
  bool Hit(long x, long y) const { return visible && r.Contains(x, y); }
};

}  // namespace qmtview
