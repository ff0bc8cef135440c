#include "qmtview/LightLabel.h"

#include <cstdio>
#include <mutex>

#include "platform/gdi/record.h"

namespace qmtview {

HFONT ControlFont(bool bold, bool underline) {
  static std::mutex mu;
  static HFONT fonts[4] = {};
  std::lock_guard<std::mutex> lock(mu);
  HFONT& f = fonts[(bold ? 1 : 0) + (underline ? 2 : 0)];
  if (!f) {
    LOGFONTA lf;
    lf.lfHeight = -11;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? 1 : 0;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
    f = CreateFontIndirectA(&lf);
  }
  return f;
}

std::string ShownCaption(const std::string& caption) {
  std::string out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out.push_back(caption[i]);
  }
  return out;
}

std::string DoubleAmpersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

long CaptionWidth(const std::string& caption, bool bold) {
  static HDC dc = CreateCompatibleDC(nullptr);
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  HGDIOBJ old = SelectObject(dc, ControlFont(bold));
  std::string shown = ShownCaption(caption);
  // The room it takes as drawn, so that the caption shows whole.
  int width = tqv::gdi::TextRoom(dc, shown);
  SelectObject(dc, old);
  return ToTwips(width);
}

void LightLabel::SetCaption(const std::string& text) {
  caption = text;
  if (autoSize) r.width = CaptionWidth(caption, bold);
}

void LightLabel::SetBold(bool b) {
  bold = b;
  if (autoSize) r.width = CaptionWidth(caption, bold);
}

void LightLabel::Paint(HDC hdc, COLORREF back) const {
  if (!visible) return;
  RECT px{ToPixels(r.left), ToPixels(r.top), ToPixels(r.Right()), ToPixels(r.Bottom())};
  HBRUSH b = CreateSolidBrush(back);
  FillRect(hdc, &px, b);
  DeleteObject(b);
  if (border) {
    HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(hdc, &px, frame);
    DeleteObject(frame);
    InflateRect(&px, -1, -1);
  }
  HGDIOBJ oldFont = SelectObject(hdc, ControlFont(bold, underline));
  SetTextColor(hdc, color);
  SetBkMode(hdc, TRANSPARENT);
  DrawTextA(hdc, caption.c_str(), static_cast<int>(caption.size()), &px,
            DT_SINGLELINE | DT_LEFT | DT_TOP | (ellipsis ? DT_END_ELLIPSIS : 0));
  SelectObject(hdc, oldFont);
}

}  // namespace qmtview
