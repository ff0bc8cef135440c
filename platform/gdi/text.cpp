// Fonts and text: the fixed metric model, TextOut, ExtTextOut, DrawText,
// extents and metrics.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/gdi/internal.h"

namespace tqv::gdi {

FontSpec FontFor(const LOGFONTA& lf, int defaultHeight, double scaleY, double scaleX) {
  FontSpec f;
  f.face = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  int h = lf.lfHeight == 0 ? defaultHeight
                           : static_cast<int>(std::lround(std::fabs(static_cast<double>(lf.lfHeight) * scaleY)));
  f.height = std::max(1, h);
  if (lf.lfWidth != 0) {
    f.charWidth = std::max(1, static_cast<int>(std::lround(std::fabs(static_cast<double>(lf.lfWidth) * scaleX))));
  } else {
    f.charWidth = std::max(1, static_cast<int>(std::lround(f.height / 2.0)));
  }
  f.ascent = static_cast<int>(std::lround(f.height * 0.8));
  f.weight = lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight);
  f.italic = lf.lfItalic != 0;
  f.underline = lf.lfUnderline != 0;
  f.strikeOut = lf.lfStrikeOut != 0;
  f.escapement = static_cast<int>(lf.lfEscapement);
  f.pitchAndFamily = lf.lfPitchAndFamily;
  return f;
}

int TextWidth(const FontSpec& font, std::string_view text) {
  return static_cast<int>(text.size()) * font.charWidth;
}

}  // namespace tqv::gdi

using namespace tqv::gdi;
using namespace tqv::gdi::detail;

namespace {

int ToLogicalX(const DcState& st, int device) {
  return static_cast<int>(std::lround(device / std::fabs(ScaleX(st))));
}
int ToLogicalY(const DcState& st, int device) {
  return static_cast<int>(std::lround(device / std::fabs(ScaleY(st))));
}

// Narrows the record's clip to the rectangle (none: unchanged).
void ClipTo(Record& rec, const RECT* clipTo) {
  if (clipTo) {
    if (rec.clipped) {
      rec.clip = RECT{std::max(rec.clip.left, clipTo->left), std::max(rec.clip.top, clipTo->top),
                      std::min(rec.clip.right, clipTo->right), std::min(rec.clip.bottom, clipTo->bottom)};
      if (rec.clip.right < rec.clip.left) rec.clip.right = rec.clip.left;
      if (rec.clip.bottom < rec.clip.top) rec.clip.bottom = rec.clip.top;
    } else {
      rec.clipped = true;
      rec.clip = *clipTo;
    }
  }
}

void EmitText(Dc& dc, POINT devicePos, std::string text, const FontSpec& font, const RECT* opaque,
              const RECT* clipTo, UINT align, UINT runAlign = 0, int mnemonic = -1) {
  Record rec = MakeRecord(dc, Op::Text);
  rec.points.push_back(devicePos);
  rec.text = std::move(text);
  rec.font = font;
  rec.textAlign = align;
  rec.runAlign = runAlign;
  rec.mnemonic = mnemonic;
  if (opaque) {
    rec.opaqueRect = true;
    rec.rect = *opaque;
  }
  ClipTo(rec, clipTo);
  Emit(dc, std::move(rec));
}

BOOL TextOutImpl(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int count) {
  LockedDc l(hdc);
  if (!l) return FALSE;
  if (count < 0 || (!text && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Dc& dc = *l.dc;
  std::string s(text ? text : "", static_cast<size_t>(count));
  FontSpec font = CurrentFont(dc);
  bool updateCp = (dc.st.textAlign & TA_UPDATECP) != 0;
  if (updateCp) {
    x = dc.st.pos.x;
    y = dc.st.pos.y;
  }
  POINT p = ToDevice(dc.st, x, y);
  RECT devRect{};
  if (rect) {
    POINT a = ToDevice(dc.st, rect->left, rect->top), b = ToDevice(dc.st, rect->right, rect->bottom);
    devRect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  bool opaque = rect && (options & ETO_OPAQUE);
  bool clip = rect && (options & ETO_CLIPPED);
  EmitText(dc, p, std::move(s), font, opaque ? &devRect : nullptr, clip ? &devRect : nullptr, dc.st.textAlign);
  if (updateCp) dc.st.pos.x += ToLogicalX(dc.st, TextWidth(font, std::string_view(text ? text : "", count)));
  return TRUE;
}

// The text without its "&" markers ("&&" is one "&"); *mnemonic is the
// index, in the result, of the character the first single "&" marks (npos
// when none).
std::string StripPrefix(std::string_view s, size_t* mnemonic) {
  std::string out;
  *mnemonic = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out.push_back('&');
        ++i;
      } else if (i + 1 < s.size() && *mnemonic == std::string::npos) {
        *mnemonic = out.size();
      }
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string ExpandTabs(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') {
      size_t n = 8 - out.size() % 8;
      out.append(n, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Breaks text into the lines DrawText shows.
std::vector<std::string> LayoutLines(const std::string& text, UINT format, const FontSpec& font, int width) {
  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : text) one.push_back(c == '\r' || c == '\n' ? ' ' : c);
    paragraphs.push_back(one);
  } else {
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\r' || c == '\n') {
        paragraphs.push_back(cur);
        cur.clear();
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        cur.push_back(c);
      }
    }
    paragraphs.push_back(cur);
  }
  std::vector<std::string> lines;
  for (auto& p : paragraphs) {
    if (format & DT_EXPANDTABS) p = ExpandTabs(p);
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || TextWidth(font, p) <= width) {
      lines.push_back(p);
      continue;
    }
    // Greedy breaking at blanks; a word wider than the line stays whole.
    std::string line;
    size_t i = 0;
    while (i < p.size()) {
      size_t j = p.find(' ', i);
      if (j == std::string::npos) j = p.size();
      std::string word = p.substr(i, j - i);
      std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && TextWidth(font, candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      i = j + 1;
      if (j == p.size()) break;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  return TextOutImpl(hdc, x, y, 0, nullptr, text, count);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int*) {
  return TextOutImpl(hdc, x, y, options, rect, text, static_cast<int>(count));
}

int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!rect) return 0;
  LockedDc l(hdc);
  if (!l) return 0;
  Dc& dc = *l.dc;
  std::string s = count < 0 ? std::string(text ? text : "") : std::string(text ? text : "", static_cast<size_t>(count));
  size_t mnemonic = std::string::npos;
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s, &mnemonic);
  FontSpec font = CurrentFont(dc);
  POINT a = ToDevice(dc.st, rect->left, rect->top), b = ToDevice(dc.st, rect->right, rect->bottom);
  RECT dev{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  int width = dev.right - dev.left;
  std::vector<std::string> lines = LayoutLines(s, format, font, width);
  // What fits is decided by the width the text is drawn with: text the
  // model measures wider than the rectangle may still be drawn whole.
  if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE) && !lines.empty() &&
      DrawnTextWidth(font, lines[0]) > width) {
    // The longest start that fits with the dots (widths grow with length).
    size_t fit = 0, over = lines[0].size();
    while (over - fit > 1) {
      size_t mid = (fit + over) / 2;
      if (DrawnTextWidth(font, lines[0].substr(0, mid) + "...") <= width) {
        fit = mid;
      } else {
        over = mid;
      }
    }
    lines[0] = lines[0].substr(0, fit) + "...";
    mnemonic = std::string::npos;
  }
  int maxWidth = 0;
  for (const auto& line : lines) maxWidth = std::max(maxWidth, TextWidth(font, line));
  int height = static_cast<int>(lines.size()) * font.height;
  if (format & DT_CALCRECT) {
    RECT calc{dev.left, dev.top, dev.left + maxWidth, dev.top + height};
    POINT c = ToLogical(dc.st, calc.right, calc.bottom);
    rect->right = c.x;
    rect->bottom = c.y;
    return ToLogicalY(dc.st, height);
  }
  int y = dev.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = dev.top + (dev.bottom - dev.top - font.height) / 2;
    if (format & DT_BOTTOM) y = dev.bottom - font.height;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &dev;
  // Each line is a piece of s, in order (tabs expanded: the mnemonic is not underlined).
  size_t lineFrom = 0;
  if (format & DT_EXPANDTABS) mnemonic = std::string::npos;
  for (const auto& line : lines) {
    int w = TextWidth(font, line);
    int x = dev.left;
    if (format & DT_CENTER) x = dev.left + (width - w) / 2;
    if (format & DT_RIGHT) x = dev.right - w;
    int underline = -1;
    if (mnemonic != std::string::npos && !line.empty()) {
      size_t at = (format & DT_SINGLELINE) ? 0 : s.find(line, lineFrom);
      if (at != std::string::npos) {
        if (mnemonic >= at && mnemonic < at + line.size()) {
          underline = static_cast<int>(mnemonic - at);
          mnemonic = std::string::npos;
        }
        lineFrom = at + line.size();
      }
    }
    UINT runAlign = (format & DT_CENTER) ? TA_CENTER : (format & DT_RIGHT) ? TA_RIGHT : TA_LEFT;
    if (!line.empty()) EmitText(dc, POINT{x, y}, line, font, nullptr, clip, TA_LEFT | TA_TOP, runAlign, underline);
    y += font.height;
  }
  return ToLogicalY(dc.st, height);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
  LockedDc l(hdc);
  if (!l || !size || count < 0 || (!text && count > 0)) return FALSE;
  FontSpec font = CurrentFont(*l.dc);
  size->cx = ToLogicalX(l.dc->st, count * font.charWidth);
  size->cy = ToLogicalY(l.dc->st, font.height);
  return TRUE;
}

int tqv::gdi::DrawnTextExtent(HDC hdc, std::string_view text) {
  LockedDc l(hdc);
  if (!l) return 0;
  double device = DrawnTextWidth(CurrentFont(*l.dc), text);
  return static_cast<int>(std::lround(device / std::fabs(ScaleX(l.dc->st))));
}

bool tqv::gdi::DrawnCharAdvances(HDC hdc, std::array<double, 256>* advances) {
  LockedDc l(hdc);
  if (!l || !advances) return false;
  const std::array<double, 256>& device = CharAdvances(CurrentFont(*l.dc));
  double scale = std::fabs(ScaleX(l.dc->st));
  for (size_t i = 0; i < device.size(); ++i) (*advances)[i] = device[i] / scale;
  return true;
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32A(hdc, text, count, size);
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  LockedDc l(hdc);
  if (!l || !tm) return FALSE;
  const DcState& st = l.dc->st;
  FontSpec f = CurrentFont(*l.dc);
  *tm = TEXTMETRICA{};
  tm->tmHeight = ToLogicalY(st, f.height);
  tm->tmAscent = ToLogicalY(st, f.ascent);
  tm->tmDescent = tm->tmHeight - tm->tmAscent;
  tm->tmAveCharWidth = ToLogicalX(st, f.charWidth);
  tm->tmMaxCharWidth = tm->tmAveCharWidth;
  tm->tmWeight = f.weight;
  tm->tmDigitizedAspectX = l.dc->device.dpiX;
  tm->tmDigitizedAspectY = l.dc->device.dpiY;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmItalic = f.italic ? 1 : 0;
  tm->tmUnderlined = f.underline ? 1 : 0;
  tm->tmStruckOut = f.strikeOut ? 1 : 0;
  tm->tmPitchAndFamily = static_cast<BYTE>(f.pitchAndFamily);
  tm->tmCharSet = st.font ? st.font->font.lfCharSet : ANSI_CHARSET;
  return TRUE;
}

int GetTextFaceA(HDC hdc, int size, LPSTR face) {
  LockedDc l(hdc);
  if (!l) return 0;
  std::string name = l.dc->st.font ? std::string(l.dc->st.font->font.lfFaceName) : std::string();
  if (!face) return static_cast<int>(name.size()) + 1;
  if (size <= 0) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(face, name.data(), n);
  face[n] = '\0';
  return static_cast<int>(n);
}
