// Fonts and text: the fixed metric model, TextOut, ExtTextOut, DrawText,
// extents and metrics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/gdi/internal.h"
#include "platform/text/shown_text.h"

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
  // Each character as shown: a byte, or a character of a text shown as UTF-8.
  return static_cast<int>(tqv::text::ShownLength(text)) * font.charWidth;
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

// Where text output starts: at (x, y), or at the current position under
// TA_UPDATECP (then true: the output moves it on).
bool StartAt(const DcState& st, int* x, int* y) {
  if (!(st.textAlign & TA_UPDATECP)) return false;
  *x = st.pos.x;
  *y = st.pos.y;
  return true;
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
  bool updateCp = StartAt(dc.st, &x, &y);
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

// Where TABs stop, in device units from the origin of the stops: at the
// listed stops, then every `every` units after the last one.
struct TabStops {
  int every = 64;
  std::vector<int> at;
  int Next(int x) const {
    for (int stop : at) {
      if (stop > x) return stop;
    }
    int base = at.empty() ? 0 : at.back();
    int step = std::max(1, every);
    int n = (x - base) / step;
    if (x < base && (x - base) % step != 0) --n;  // rounded down (a line may start before the origin)
    return base + (n + 1) * step;
  }
};

// A run of a line between TABs: the index of its first character in the
// line, its text and its left edge (device units from the stops' origin).
struct Run {
  size_t from = 0;
  std::string text;
  int x = 0;
};
struct PlacedLine {
  std::vector<Run> runs;
  int start = 0;  // where the line starts, from the stops' origin
  int end = 0;    // where it ends as measured (a last TAB reaches its stop)
  int Width() const { return end - start; }
};

// The one layout of a line's runs, shared by measuring and drawing: without
// stops a TAB is a character like any other; with them each TAB moves the
// next run to the next stop after the measured end of the text before it.
PlacedLine PlaceRuns(std::string_view line, const FontSpec& font, const TabStops* tabs, int start = 0) {
  PlacedLine out;
  out.start = start;
  int x = start;
  size_t from = 0;
  for (;;) {
    size_t tab = tabs ? line.find('\t', from) : std::string_view::npos;
    size_t end = tab == std::string_view::npos ? line.size() : tab;
    std::string_view part = line.substr(from, end - from);
    if (!part.empty()) out.runs.push_back(Run{from, std::string(part), x});
    x += TextWidth(font, part);
    if (tab == std::string_view::npos) break;
    x = tabs->Next(x);
    from = tab + 1;
  }
  out.end = x;
  return out;
}

// A line DrawText shows: its text and the index of its first character in
// the whole text.
struct Line {
  size_t from = 0;
  std::string text;
};

// Breaks text into the lines DrawText shows.
std::vector<Line> LayoutLines(const std::string& text, UINT format, const FontSpec& font, int width,
                              const TabStops* tabs) {
  std::vector<Line> paragraphs;
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : text) one.push_back(c == '\r' || c == '\n' ? ' ' : c);
    paragraphs.push_back(Line{0, one});
  } else {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\r' || c == '\n') {
        paragraphs.push_back(Line{from, text.substr(from, i - from)});
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        from = i + 1;
      }
    }
    paragraphs.push_back(Line{from, text.substr(std::min(from, text.size()))});
  }
  auto measure = [&](std::string_view t) { return PlaceRuns(t, font, tabs).Width(); };
  std::vector<Line> lines;
  for (auto& p : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || measure(p.text) <= width) {
      lines.push_back(p);
      continue;
    }
    // Greedy breaking at blanks (the blank at a break is dropped); a word
    // wider than the line stays whole.
    const std::string& t = p.text;
    size_t lineFrom = 0, lineEnd = 0, i = 0;
    bool empty = true;
    while (i <= t.size()) {
      size_t j = t.find(' ', i);
      if (j == std::string::npos) j = t.size();
      if (!empty && measure(std::string_view(t).substr(lineFrom, j - lineFrom)) > width) {
        lines.push_back(Line{p.from + lineFrom, t.substr(lineFrom, lineEnd - lineFrom)});
        lineFrom = i;
      }
      empty = false;
      lineEnd = j;
      i = j + 1;
    }
    lines.push_back(Line{p.from + lineFrom, t.substr(lineFrom, lineEnd - lineFrom)});
  }
  return lines;
}

int Drawn(const FontSpec& font, std::string_view text) {
  return static_cast<int>(std::ceil(DrawnTextWidth(font, text)));
}

// The longest start of text that fits in room with "..." after it, as drawn
// (widths grow with length); a text shown as UTF-8 is cut where a character
// ends.
size_t LongestStartWithDots(const FontSpec& font, const std::string& text, const std::string& after, int room) {
  std::vector<size_t> cuts;  // the places a start may end
  const bool utf8 = tqv::text::ShownAsUtf8(text);
  for (size_t i = 0; i <= text.size(); i = utf8 && i < text.size() ? tqv::text::Utf8CharEnd(text, i) : i + 1)
    cuts.push_back(i);
  size_t fit = 0, over = cuts.size();
  while (over - fit > 1) {
    size_t mid = (fit + over) / 2;
    if (Drawn(font, text.substr(0, cuts[mid]) + "..." + after) <= room) {
      fit = mid;
    } else {
      over = mid;
    }
  }
  return cuts[fit];
}

int DrawnEnd(const FontSpec& font, const Run& run) { return run.x + Drawn(font, run.text); }

// Cuts a line that does not fit in width as drawn: the run that crosses the
// edge ends in "..." (a path keeps its last part, DT_PATH_ELLIPSIS), the
// runs after it go. True when the line was cut.
bool CutToFit(PlacedLine& line, const FontSpec& font, int width, UINT format) {
  size_t k = 0;
  while (k < line.runs.size() && DrawnEnd(font, line.runs[k]) - line.start <= width) ++k;
  if (k == line.runs.size()) return false;
  line.runs.resize(k + 1);
  // A run with no room even for the dots gives them to the run before it.
  while (line.runs.size() > 1 && Drawn(font, "...") > width - (line.runs.back().x - line.start)) line.runs.pop_back();
  Run& run = line.runs.back();
  int room = width - (run.x - line.start);
  size_t sep = run.text.find_last_of("\\/");
  if ((format & DT_PATH_ELLIPSIS) && line.runs.size() == 1 && sep != std::string::npos && sep > 0) {
    std::string tail = run.text.substr(sep);
    run.text = run.text.substr(0, LongestStartWithDots(font, run.text.substr(0, sep), tail, room)) + "..." + tail;
  } else {
    run.text = run.text.substr(0, LongestStartWithDots(font, run.text, "", room)) + "...";
  }
  line.end = run.x + TextWidth(font, run.text);
  return true;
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
  // DT_TABSTOP: the high byte of the low word counts the characters of a tab.
  int tabChars = 8;
  if (format & DT_TABSTOP) {
    tabChars = static_cast<int>((format >> 8) & 0xFF);
    if (tabChars == 0) tabChars = 8;
    format &= ~0xFF00u;
  }
  size_t mnemonic = std::string::npos;
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s, &mnemonic);
  FontSpec font = CurrentFont(dc);
  POINT a = ToDevice(dc.st, rect->left, rect->top), b = ToDevice(dc.st, rect->right, rect->bottom);
  RECT dev{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  int width = dev.right - dev.left;
  TabStops stops;
  stops.every = tabChars * font.charWidth;
  const TabStops* tabs = (format & DT_EXPANDTABS) ? &stops : nullptr;
  std::vector<Line> lines = LayoutLines(s, format, font, width, tabs);
  std::vector<PlacedLine> placed;
  int maxWidth = 0;
  for (const auto& line : lines) {
    placed.push_back(PlaceRuns(line.text, font, tabs));
    maxWidth = std::max(maxWidth, placed.back().Width());
  }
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
  // Text is never condensed: a line wider than the rectangle as drawn is
  // clipped at its edge or, where the format says so, ends in "...".
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &dev;
  const UINT ellipsis = format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  UINT runAlign = (format & DT_CENTER) ? TA_CENTER : (format & DT_RIGHT) ? TA_RIGHT : TA_LEFT;
  for (size_t i = 0; i < lines.size(); ++i) {
    PlacedLine& line = placed[i];
    bool cut = ellipsis && CutToFit(line, font, width, format);
    int w = line.Width();
    int x = dev.left;
    if (format & DT_CENTER) x = dev.left + (width - w) / 2;
    if (format & DT_RIGHT) x = dev.right - w;
    for (const Run& run : line.runs) {
      int underline = -1;
      size_t at = lines[i].from + run.from;
      if (!cut && mnemonic != std::string::npos && mnemonic >= at && mnemonic < at + run.text.size()) {
        underline = static_cast<int>(mnemonic - at);
      }
      EmitText(dc, POINT{x + run.x, y}, run.text, font, nullptr, clip, TA_LEFT | TA_TOP, runAlign, underline);
    }
    y += font.height;
  }
  return ToLogicalY(dc.st, height);
}

namespace {

// The stops of TabbedTextOut in device units: none (every 8 average
// characters), one (every so many units) or a list.
TabStops StopsOf(const DcState& st, const FontSpec& font, int count, const int* stops) {
  TabStops t;
  t.every = 8 * font.charWidth;
  auto device = [&](int logical) { return static_cast<int>(std::lround(logical * std::fabs(ScaleX(st)))); };
  if (count == 1 && stops && stops[0] > 0) {
    t.every = device(stops[0]);
  } else if (count > 1 && stops) {
    for (int i = 0; i < count; ++i) t.at.push_back(device(std::abs(stops[i])));
  }
  return t;
}

DWORD TabbedExtent(const DcState& st, const FontSpec& font, const PlacedLine& line) {
  return MAKELONG(static_cast<WORD>(ToLogicalX(st, line.Width())), static_cast<WORD>(ToLogicalY(st, font.height)));
}

}  // namespace

LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR text, int count, int stopCount, const int* stops, int tabOrigin) {
  LockedDc l(hdc);
  if (!l || count < 0 || (!text && count > 0)) return 0;
  Dc& dc = *l.dc;
  FontSpec font = CurrentFont(dc);
  bool updateCp = StartAt(dc.st, &x, &y);
  POINT p = ToDevice(dc.st, x, y);
  int origin = ToDevice(dc.st, tabOrigin, y).x;
  TabStops tabs = StopsOf(dc.st, font, stopCount, stops);
  PlacedLine line = PlaceRuns(std::string_view(text ? text : "", static_cast<size_t>(count)), font, &tabs, p.x - origin);
  UINT align = dc.st.textAlign & ~static_cast<UINT>(TA_CENTER | TA_UPDATECP);
  for (const Run& run : line.runs) EmitText(dc, POINT{origin + run.x, p.y}, run.text, font, nullptr, nullptr, align);
  if (updateCp) dc.st.pos.x += ToLogicalX(dc.st, line.Width());
  return static_cast<LONG>(TabbedExtent(dc.st, font, line));
}

DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR text, int count, int stopCount, const int* stops) {
  LockedDc l(hdc);
  if (!l || count < 0 || (!text && count > 0)) return 0;
  FontSpec font = CurrentFont(*l.dc);
  TabStops tabs = StopsOf(l.dc->st, font, stopCount, stops);
  return TabbedExtent(l.dc->st, font, PlaceRuns(std::string_view(text ? text : "", static_cast<size_t>(count)), font, &tabs));
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
  LockedDc l(hdc);
  if (!l || !size || count < 0 || (!text && count > 0)) return FALSE;
  FontSpec font = CurrentFont(*l.dc);
  size->cx = ToLogicalX(l.dc->st, TextWidth(font, std::string_view(text ? text : "", static_cast<size_t>(count))));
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

int tqv::gdi::TextRoom(HDC hdc, std::string_view text) {
  LockedDc l(hdc);
  if (!l) return 0;
  FontSpec font = CurrentFont(*l.dc);
  double device = std::max<double>(TextWidth(font, text), DrawnTextWidth(font, text));
  return static_cast<int>(std::ceil(device / std::fabs(ScaleX(l.dc->st))));
}

int tqv::gdi::ScaleLabelGap(HDC hdc, std::string_view label) {
  return !label.empty() && label[0] == '-' ? DrawnTextExtent(hdc, "0") : 2;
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
