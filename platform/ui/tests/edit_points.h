#pragma once
// Where a person points in an edit: the boundary before a character of a
// row, measured as the text is drawn (the font's own advances), for tests
// that click in edits in process or on the display.
#include <string>

#include "platform/gdi/record.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace tqv::ui::testing {

// Just right of the boundary before character n of a row's text, in the
// edit's client coordinates (a single-line edit's row is its middle).
inline POINT EditPointAt(HWND edit, const std::string& rowText, size_t n, int row = 0) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
  int x = tqv::gdi::DrawnTextExtent(dc, rowText.substr(0, n));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  DeleteDC(dc);
  RECT c;
  GetClientRect(edit, &c);
  // The text starts 2 pixels in, a multi-line edit's first row 1 pixel down.
  int y = (GetWindowLongA(edit, GWL_STYLE) & ES_MULTILINE) ? 1 + row * tm.tmHeight + tm.tmHeight / 2 : c.bottom / 2;
  return POINT{2 + x + 1, y};
}

}  // namespace tqv::ui::testing
