// Curve drawing.
#include "zentrix/app/zx_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/app/zx_pen.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_columns.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

constexpr int kMaxSegments = 200;

// ZXdrawLine's state: the current point and the pattern counter.
struct LineState {
  int x = 0, y = 0;
  int counter = 0;
};
LineState& Line() {
  static LineState state;
  return state;
}

// Drawing coordinates are 16-bit.
int Coord(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Whether a pixel with the counter value c (after the increment) is set,
// and the period after which the counter resets.
bool PatternPixel(int handle, int c) {
  switch (handle) {
    case 1: return (c >= 1 && c <= 13) || c == 21;
    case 2: return c == 1 || c == 7;
    case 3: return (c >= 1 && c <= 9) || c == 14 || c == 15 || c == 21;
    case 4: return (c >= 1 && c <= 9) || c == 14 || c == 15 || c == 20 || c == 21 || c == 27;
    default: return false;
  }
}
int PatternPeriod(int handle) { return handle == 2 ? 7 : handle == 4 ? 27 : 21; }

struct PatternWalk {
  HDC hdc;
  int handle;
  bool pending = false;  // a run of set pixels not yet drawn
  int endX = 0, endY = 0;
};

void Flush(PatternWalk& p) {
  if (!p.pending) return;
  LineTo(p.hdc, p.endX, p.endY);
  p.pending = false;
}

void PatternPoint(int x, int y, LPARAM data) {
  auto& p = *reinterpret_cast<PatternWalk*>(data);
  int& c = Line().counter;
  ++c;
  bool set = PatternPixel(p.handle, c);
  if (c >= PatternPeriod(p.handle)) {
    set = true;
    c = 0;
  }
  if (set) {
    // The pen line advances to the pixel; neighbouring set pixels make one line.
    p.pending = true;
    p.endX = x;
    p.endY = y;
  } else {
    Flush(p);
    MoveToEx(p.hdc, x, y, nullptr);
  }
}

HGDIOBJ StockFont(int which) { return GetStockObject(which); }

void VLine(HDC hdc, int x, int y0, int y1) {
  MoveToEx(hdc, x, y0, nullptr);
  LineTo(hdc, x, y1);
}

void Text(HDC hdc, int x, int y, const std::string& text) { TextOutA(hdc, x, y, text.c_str(), static_cast<int>(text.size())); }

void FillArea(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{left, top, right, bottom};
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// The line of pixels a row shares with its neighbour: its last, which the
// row below covers, and its first, which lies above the area in its first
// row (the kit's row canvases stand on the raster's lines).
constexpr int kSharedLine = 1;

// What a row's paint reads once.
struct RowView {
  HDC hdc = nullptr;
  int n = 0;
  const ZXdistWin* w = nullptr;
  int rate = 0;
  int trigger = 0;
  int left = 0;   // L
  int width = 0;  // W
  int height = 0; // H
  COLORREF black = 0, background = 0, red = 0;
};

// Sample buffers reused from paint to paint.
std::vector<int>& Values() {
  static std::vector<int> v;
  return v;
}
std::vector<int>& Flags() {
  static std::vector<int> v;
  return v;
}
std::vector<ZXcolumn>& Columns() {
  static std::vector<ZXcolumn> v;
  return v;
}
std::vector<int>& ColumnEnds() {
  static std::vector<int> v;
  return v;
}
// Which channel Columns() holds within the paint of one row (the front
// signal is drawn twice: under everything and on top); reset at each paint.
struct ColumnsHeld {
  bool valid = false;
  int digital = 0, channel = 0, delivered = 0;
};
ColumnsHeld& Held() {
  static ColumnsHeld held;
  return held;
}

COLORREF ColourOf(const ZXdispSignal& sig) {
  return ZXcolourTable()[static_cast<size_t>(std::clamp(sig.colour, 0, ZX_COLOURS - 1))].rgb;
}

// Reads the drawn values of a signal; false when the read fails.
bool ReadValues(const RowView& v, const ZXdispSignal& sig, int& count, int& delivered) {
  count = std::max(v.w->width / std::max(v.w->step, 1), 1);
  auto& values = Values();
  auto& flags = Flags();
  if (values.size() < static_cast<size_t>(count)) {
    values.resize(static_cast<size_t>(count));
    flags.resize(static_cast<size_t>(count));
  }
  int rc = sig.digital ? ZXdigGetRaw(v.n, sig.channel, v.w->first, count, v.w->step, delivered, values.data(), flags.data())
                       : ZXanaGetRaw(v.n, sig.channel, v.w->first, count, v.w->step, delivered, values.data(), flags.data());
  return rc == ZX_OK;
}

// Where a row shows more sample positions than its curve area has pixel
// columns, each column shows every position it covers (the lowest and the
// highest value, a change of state) instead of the values the per-step
// reader keeps.
bool ShowsColumns(const RowView& v) { return v.width > v.left && v.w->width > v.width - v.left; }

// Reads the columns of the curve area into Columns(): column j, at x =
// L + j (j = 0 .. W - L), holds the positions whose x (SampleX) is L + j.
// False when the read fails.
bool ReadColumns(const RowView& v, const ZXdispSignal& sig, int& delivered) {
  ColumnsHeld& held = Held();
  if (held.valid && held.digital == sig.digital && held.channel == sig.channel) {
    delivered = held.delivered;
    return true;
  }
  held.valid = false;
  auto& ends = ColumnEnds();
  auto& columns = Columns();
  const long long span = v.width - v.left, last = v.w->width - 1;
  ends.resize(static_cast<size_t>(span) + 1);
  // Column j + 1 starts at first + ceil((j + 1) x last / span).
  for (long long j = 0; j < span; ++j)
    ends[static_cast<size_t>(j)] = v.w->first + static_cast<int>(((j + 1) * last + span - 1) / span);
  ends[static_cast<size_t>(span)] = v.w->first + v.w->width;
  columns.resize(ends.size());
  const int count = static_cast<int>(ends.size());
  const int rc = sig.digital
                     ? ZXdigGetColumns(v.n, sig.channel, v.w->first, ends.data(), count, delivered, columns.data())
                     : ZXanaGetColumns(v.n, sig.channel, v.w->first, ends.data(), count, delivered, columns.data());
  if (rc != ZX_OK) return false;
  held = ColumnsHeld{true, sig.digital, sig.channel, delivered};
  return true;
}

int SampleX(const RowView& v, double position) {
  if (v.w->width <= 1) return v.left;
  return v.left + Coord((position - v.w->first) * (v.width - v.left) / (v.w->width - 1));
}

// The analogue curve column by column: in each, a stroke from its first
// extreme to its second, joined to the next column's first.
template <class YOf>
bool DrawAnalogueColumns(const RowView& v, const ZXdispSignal& sig, YOf yOf) {
  int delivered = 0;
  if (!ReadColumns(v, sig, delivered)) return false;
  const std::vector<ZXcolumn>& columns = Columns();
  for (int j = 0; j < delivered; ++j) {
    const ZXcolumn& c = columns[static_cast<size_t>(j)];
    const int x = v.left + j;
    const int y0 = yOf(c.highFirst ? c.high : c.low), y1 = yOf(c.highFirst ? c.low : c.high);
    ZXdrawLine(v.hdc, j == 0 ? 1 : 0, x, y0, sig.handle);
    if (y1 != y0) ZXdrawLine(v.hdc, 0, x, y1, sig.handle);
    if (x >= v.width) break;
  }
  return true;
}

// The analogue curve of a signal; false when its samples cannot be read.
bool DrawAnalogueCurve(const RowView& v, const ZXdispSignal& sig) {
  double range = 0;
  int raw = 0;
  ZXanaGetRange(v.n, sig.channel, range, raw);
  auto yOf = [&](int value) {
    double f = raw != 0 ? value * sig.scale * 0.01 / raw : 0.0;
    return Coord((1 - f) * 0.5 * v.height);
  };
  ZXpen pen(v.hdc, PS_SOLID, sig.selected ? 2 : 1, ColourOf(sig));
  if (ShowsColumns(v)) return DrawAnalogueColumns(v, sig, yOf);
  int count = 0, delivered = 0;
  if (!ReadValues(v, sig, count, delivered)) return false;
  if (delivered < 1) return true;
  const int* values = Values().data();
  ZXdrawLine(v.hdc, 1, v.left, yOf(values[0]), sig.handle);
  if (delivered == 1) {
    // One sample: its point at the left edge of the curve area.
    ZXdrawLine(v.hdc, 0, v.left + 1, yOf(values[0]), 0);
    return true;
  }
  const double dx = static_cast<double>(v.width - v.left) / std::max(count - 1, 1);
  double x = v.left;
  for (int i = 1; i < delivered; ++i) {
    x += dx;
    const int xi = Coord(x);
    ZXdrawLine(v.hdc, 0, xi, yOf(values[i]), sig.handle);
    if (xi >= v.width) break;
  }
  return true;
}

// The digital curve column by column: a column whose state changes within
// it (or differs from the state before) gets its edges, a stroke over both
// levels for a change within.
template <class YOf>
bool DrawDigitalColumns(const RowView& v, const ZXdispSignal& sig, YOf yOf) {
  int delivered = 0;
  if (!ReadColumns(v, sig, delivered)) return false;
  if (delivered < 1) return true;
  const std::vector<ZXcolumn>& columns = Columns();
  int current = columns[0].first;
  ZXdrawLine(v.hdc, 1, v.left, yOf(current), sig.handle);
  int x = v.left;
  for (int j = 0; j < delivered; ++j) {
    const ZXcolumn& c = columns[static_cast<size_t>(j)];
    x = v.left + j;
    if (c.low != c.high || c.first != current) {
      ZXdrawLine(v.hdc, 0, x, yOf(current), sig.handle);
      ZXdrawLine(v.hdc, 0, x, yOf(current ? 0 : 1), sig.handle);
      if (c.last == current) ZXdrawLine(v.hdc, 0, x, yOf(current), sig.handle);
      current = c.last;
    }
    if (x >= v.width) break;
  }
  ZXdrawLine(v.hdc, 0, x, yOf(current), sig.handle);
  return true;
}

// The digital curve: 1 at H / 4, 0 at 3H / 4, steps where the value changes.
bool DrawDigitalCurve(const RowView& v, const ZXdispSignal& sig) {
  auto yOf = [&](int value) { return value != 0 ? v.height / 4 : 3 * v.height / 4; };
  ZXpen pen(v.hdc, PS_SOLID, sig.selected ? 2 : 1, ColourOf(sig));
  if (ShowsColumns(v)) return DrawDigitalColumns(v, sig, yOf);
  int count = 0, delivered = 0;
  if (!ReadValues(v, sig, count, delivered)) return false;
  if (delivered < 1) return true;
  const int* values = Values().data();
  int current = yOf(values[0]);
  ZXdrawLine(v.hdc, 1, v.left, current, sig.handle);
  if (delivered == 1) {
    ZXdrawLine(v.hdc, 0, v.left + 1, current, 0);
    return true;
  }
  const double dx = static_cast<double>(v.width - v.left) / std::max(count - 1, 1);
  double x = v.left;
  int xi = v.left;
  for (int i = 1; i < delivered; ++i) {
    x += dx;
    xi = Coord(x);
    const int y = yOf(values[i]);
    if (y != current) {
      ZXdrawLine(v.hdc, 0, xi, current, sig.handle);
      ZXdrawLine(v.hdc, 0, xi, y, sig.handle);
      current = y;
    }
    if (xi >= v.width) break;
  }
  ZXdrawLine(v.hdc, 0, xi, current, sig.handle);
  return true;
}

// Dotted lines where the set's rate segments end (positions as the store
// gives them).
void DrawSegments(const RowView& v) {
  int ends[kMaxSegments], full[kMaxSegments], count = 0;
  if (ZXsetGetSegments(v.n, kMaxSegments, ends, full, count) != ZX_OK) return;
  ZXpen pen(v.hdc, PS_DOT, 1, v.black);
  for (int i = 0; i < count; ++i) {
    if (ends[i] <= v.w->first) continue;
    const int x = SampleX(v, static_cast<double>(ends[i]) + 1);
    if (x <= v.width) VLine(v.hdc, x, 0, v.height);
  }
}

void DrawFrontName(const RowView& v, const ZXdispSignal& sig) {
  SelectObject(v.hdc, StockFont(ANSI_VAR_FONT));
  SetTextColor(v.hdc, ColourOf(sig));
  SetBkColor(v.hdc, v.background);
  SetBkMode(v.hdc, OPAQUE);
  SetTextAlign(v.hdc, TA_BOTTOM | TA_LEFT);
  Text(v.hdc, v.left + 2, 3 * v.height / 4, sig.name);
}

// The value field's text and the text near the bottom of the label area.
// The field gets the value when the value changes, not at every paint: a
// paint comes whenever the field is drawn again over the row (each key a
// person types into it, its caret), and must leave what is being typed.
void ShowInField(ZXchannelRow& row, const std::string& text) {
  if (row.edit == 0 || row.fieldText == text) return;
  ZXkitSetText(row.edit, DM_Attr::content, text);
  row.fieldText = text;
}

void FullScaleTexts(const RowView& v, ZXdispSignal& sig, ZXchannelRow& row, int x, int y9) {
  if (sig.scale == 0) {
    ShowInField(row, "");
    return;
  }
  if (sig.rescale) {
    double range = 0;
    int raw = 0;
    ZXanaGetRange(v.n, sig.channel, range, raw);
    sig.scaleValue = range * 100 / (2 * sig.scale);
  }
  double offset = 0;
  ZXanaChan* chan = nullptr;
  if (ZXanaFind(v.n, sig.channel, chan) == ZX_OK && chan != nullptr) offset = chan->offset;
  const std::string shown =
      offset != 0 ? ZXnumFormatSig(sig.scaleValue + offset, 3) : ZXnumFormatSig(sig.scaleValue, sig.digits);
  const std::string bottom = offset != 0 ? ZXnumFormatSig(offset - sig.scaleValue, 3) : shown;
  ShowInField(row, shown);
  SelectObject(v.hdc, StockFont(ANSI_VAR_FONT));
  SetTextColor(v.hdc, ColourOf(sig));
  SetTextAlign(v.hdc, TA_RIGHT | TA_BASELINE);
  // Right-aligned left of the axis; a value wider than that room starts at
  // the row's left edge, so that it is read whole.
  Text(v.hdc, std::max(static_cast<int>(0.7 * x), tqv::gdi::DrawnTextExtent(v.hdc, bottom)), y9 - 6, bottom);
}

void DrawLabelArea(const RowView& v, ZXdispSignal& sig, ZXchannelRow& row) {
  FillArea(v.hdc, 0, 0, v.left, v.height, v.background);
  SelectObject(v.hdc, StockFont(ANSI_VAR_FONT));
  SetBkMode(v.hdc, TRANSPARENT);
  if (sig.digital) {
    SetTextColor(v.hdc, ColourOf(sig));
    SetTextAlign(v.hdc, TA_BOTTOM | TA_LEFT);
    // Above the line that the row below covers, so the name is seen whole.
    Text(v.hdc, 1, v.height - kSharedLine, sig.name);
    return;
  }
  const int x = static_cast<int>(0.7 * v.left);
  const int y9 = static_cast<int>(0.9 * v.height);
  {
    ZXpen pen(v.hdc, PS_SOLID, 1, v.black);
    HGDIOBJ oldBrush = SelectObject(v.hdc, GetStockObject(NULL_BRUSH));
    Ellipse(v.hdc, x - 3, y9 - 6, x + 3, y9);
    VLine(v.hdc, x, y9 - 6, v.height - y9);
    SelectObject(v.hdc, GetStockObject(BLACK_BRUSH));
    const POINT arrow[3] = {{x - 4, v.height - y9 + 6}, {x, v.height - y9}, {x + 4, v.height - y9 + 6}};
    Polygon(v.hdc, arrow, 3);
    SelectObject(v.hdc, oldBrush);
    for (int y : {static_cast<int>(0.5 * v.height), static_cast<int>(0.25 * v.height), static_cast<int>(0.75 * v.height)}) {
      MoveToEx(v.hdc, x - 3, y, nullptr);
      LineTo(v.hdc, x + 4, y);
    }
  }
  std::string unit;
  ZXanaGetUnit(v.n, sig.channel, unit);
  SetTextColor(v.hdc, v.black);
  SetTextAlign(v.hdc, TA_BOTTOM | TA_LEFT);
  // Below the line that the area's top (or the row above) covers, the
  // whole text in the row.
  SIZE size{};
  GetTextExtentPoint32A(v.hdc, unit.c_str(), static_cast<int>(unit.size()), &size);
  Text(v.hdc, x + 4, std::max(static_cast<int>(0.1 * v.height + 10), static_cast<int>(size.cy)) + kSharedLine, unit);
  FullScaleTexts(v, sig, row, x, y9);
}

void DrawGrid(const RowView& v) {
  if (v.rate <= 0) return;
  const double r = (v.w->width - 1) * 1000.0 / v.rate;
  if (!(r > 0)) return;
  const int g = ZXtickSpacing(r, 100, 10).major;
  const double p = (v.width - v.left - 1) / r;
  if (g <= 0 || !(g * p > 0)) return;
  const double t0 = (v.w->first - v.trigger) * 1000.0 / v.rate;
  SetBkMode(v.hdc, TRANSPARENT);
  ZXpen pen(v.hdc, PS_DOT, 1, v.black);
  for (double x = v.left + (g - (t0 - std::floor(t0 / g) * g)) * p; x < v.width; x += g * p)
    VLine(v.hdc, Coord(x), 0, v.height);
}

void DrawTrigger(const RowView& v) {
  if (v.trigger <= v.w->first) return;
  ZXpen pen(v.hdc, PS_SOLID, 1, v.black);
  VLine(v.hdc, SampleX(v, v.trigger), 0, v.height);
}

void DrawAxes(const RowView& v, const ZXdispSignal& sig, bool values) {
  const ZXmeasure* m = ZXmeasureOf(v.n);
  if (m == nullptr || !m->on) return;
  for (int axis : {2, 1}) {
    const int position = axis == 1 ? m->axis1 : m->axis2;
    if (position < v.w->first) continue;
    const int x = SampleX(v, position);
    {
      ZXpen pen(v.hdc, axis == 2 ? PS_DOT : PS_SOLID, 1, v.red);
      VLine(v.hdc, x, 0, v.height);
    }
    if (!values) continue;
    double value = 0;
    std::string unit;
    ZXanaGetValueAt(v.n, sig.channel, position, value, unit);
    SetBkColor(v.hdc, v.background);
    SetBkMode(v.hdc, OPAQUE);
    SetTextAlign(v.hdc, TA_BASELINE | TA_LEFT);
    SetTextColor(v.hdc, ColourOf(sig));
    if (axis == 2) {
      SelectObject(v.hdc, StockFont(ANSI_FIXED_FONT));
      Text(v.hdc, x + 4, static_cast<int>(0.8 * v.height), ZXnumFormatSig(value, 4));
      continue;
    }
    std::string text = ZXnumFormatSig(value, 4);
    int enabled = 0, valid = 0;
    double rms = 0;
    if (ZXanaGetRms(v.n, sig.channel, position, enabled, rms, valid) != ZX_OK) valid = 0;
    if (enabled) text += ", " + ZXtext("StTextRMS") + "=" + (valid ? ZXnumFormatSig(rms, 4) : std::string("?"));
    SelectObject(v.hdc, StockFont(ANSI_VAR_FONT));
    Text(v.hdc, x + 4, v.height / 3, text);
  }
}
}  // namespace

bool ZXscaleLabels::Take(HDC hdc, int& x, int left, int right, const std::string& text) {
  const int gap = tqv::gdi::ScaleLabelGap(hdc, text);
  // Centred, the letters take half their drawn width either side of x;
  // the room the layout gives the text keeps it whole at the edges.
  const int half = (tqv::gdi::TextRoom(hdc, text) + 1) / 2;
  x = std::min(std::max(x, left + half), right - half);
  const int inked = (tqv::gdi::DrawnTextExtent(hdc, text) + 1) / 2;
  if (end_ != INT_MIN && x - inked < end_ + gap) return false;
  end_ = x + inked;
  return true;
}

ZXticks ZXtickSpacing(double span, int limit, int factor) {
  ZXticks t;
  if (!(span > 0) || limit <= 0 || !std::isfinite(span)) return t;
  double d = 1;
  while (span / d > limit) d *= 2;
  const double e = std::trunc(factor * d);
  const double g = std::pow(10.0, std::floor(std::log10(e)));
  const double h = std::ceil(e / g);
  if (h < 1.1) {
    t.major = static_cast<int>(g);
    t.middle = static_cast<int>(0.5 * g);
    t.minor = static_cast<int>(0.1 * g);
  } else if (h < 5.1) {
    t.major = static_cast<int>(5 * g);
    t.middle = 0;
    t.minor = static_cast<int>(0.2 * t.major);
  } else {
    t.major = static_cast<int>(10 * g);
    t.middle = static_cast<int>(0.5 * t.major);
    t.minor = static_cast<int>(0.1 * t.major);
  }
  return t;
}

void ZXdrawLine(HDC hdc, int move, int x, int y, int handle) {
  LineState& s = Line();
  if (move) {
    MoveToEx(hdc, x, y, nullptr);
    s = LineState{x, y, 0};
    return;
  }
  if (handle == 0) {
    LineTo(hdc, x, y);
  } else if (handle >= 1 && handle <= 4) {
    PatternWalk walk{hdc, handle};
    LineDDA(s.x, s.y, x, y, &PatternPoint, reinterpret_cast<LPARAM>(&walk));
    Flush(walk);
    MoveToEx(hdc, x, y, nullptr);
  } else {
    MoveToEx(hdc, x, y, nullptr);
  }
  s.x = x;
  s.y = y;
}

int ZXsampleX(int position, int first, int width, int left, int canvasWidth) {
  if (width <= 1) return left;
  return left + Coord(static_cast<double>(position - first) * (canvasWidth - left) / (width - 1));
}

void ZXpaintTimeScale(int n, HDC hdc, int width, int height) {
  const ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return;
  int rate = 0, trigger = 0;
  ZXsetGetRate(n, rate);
  ZXsetGetTriggerPos(n, trigger);
  const int saved = SaveDC(hdc);
  {
    ZXpen pen(hdc, PS_SOLID, 1, ZXdialogColour("BLACK"));
    SetBkColor(hdc, ZXdialogColour("BACKGROUND"));
    SetBkMode(hdc, OPAQUE);
    const int y0 = static_cast<int>(0.75 * height);
    MoveToEx(hdc, 0, y0, nullptr);
    LineTo(hdc, width, y0);
    const double r = rate > 0 ? (w->width - 1) * 1000.0 / rate : 0.0;
    const ZXticks ticks = ZXtickSpacing(r, 100);
    if (r > 0 && ticks.minor > 0 && ticks.major > 0) {
      const double p = width / r;
      const double t0 = (w->first - trigger) * 1000.0 / rate;
      const double off = (std::ceil(t0) - t0) * p;
      const long long base = static_cast<long long>(std::ceil(t0));
      SelectObject(hdc, StockFont(ANSI_VAR_FONT));
      SetTextColor(hdc, ZXdialogColour("BLACK"));
      SetTextAlign(hdc, TA_BOTTOM | TA_CENTER);
      // Only milliseconds on a multiple of the minor step get a tick; the
      // end of the visible span gets its tick too.
      const long long minor = ticks.minor;
      ZXscaleLabels labels;
      for (long long i = ((-base) % minor + minor) % minor; i <= r; i += minor) {
        const long long t = base + i;
        const long long m = t < 0 ? -t : t;
        const bool major = m % ticks.major == 0;
        const int top = major || (ticks.middle != 0 && m % ticks.middle == 0) ? static_cast<int>(0.5 * height)
                                                                              : static_cast<int>(0.625 * height);
        const int x = Coord(i * p + off);
        VLine(hdc, x, 3 * height / 4, top);
        int labelX = Coord(std::ceil(i * p + off - 0.5));
        if (major && labels.Take(hdc, labelX, 0, width, std::to_string(t))) Text(hdc, labelX, top, std::to_string(t));
      }
    }
  }
  RestoreDC(hdc, saved);
}

void ZXpaintZoomBar(int n, HDC hdc, int width, int height) {
  const ZXdistWin* w = ZXwinFind(n);
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  if (w == nullptr || ZXsetGetCounts(n, recorded, samples, lead, trail, total) != ZX_OK || total <= 0) return;
  FillArea(hdc, 0, 0, Coord(static_cast<double>(width) * w->width / total), height,
           ZXdialogColour(w->step == 1 ? "BACKGROUND" : "RED"));
}

void ZXpaintRow(int n, int digital, int number, HDC hdc, int width, int height) {
  const ZXdistWin* w = ZXwinFind(n);
  ZXchannelRow* row = ZXrowFind(n, digital, number);
  if (w == nullptr || row == nullptr || row->signals.empty()) return;
  ZXlabelWidthFixFrom(n, row->canvas);
  RowView v;
  v.hdc = hdc;
  v.n = n;
  v.w = w;
  ZXsetGetRate(n, v.rate);
  ZXsetGetTriggerPos(n, v.trigger);
  v.left = ZXlabelWidth();
  v.width = width;
  v.height = height;
  v.black = ZXdialogColour("BLACK");
  v.background = ZXdialogColour("BACKGROUND");
  v.red = ZXdialogColour("RED");
  const int saved = SaveDC(hdc);
  Held().valid = false;
  const int front = row->signals.front();
  bool ok = true;
  if (!digital) {
    {
      ZXpen pen(hdc, PS_DOT, 1, v.black);
      for (int y : {height / 4, 3 * height / 4, height / 2}) {
        MoveToEx(hdc, v.left, y, nullptr);
        LineTo(hdc, width, y);
      }
    }
    const ZXdispSignal* sig = ZXsigFind(n, 0, front);
    if (sig != nullptr && sig->visible) ok = DrawAnalogueCurve(v, *sig);
  }
  // Last to first, so that the front signal lies on top.
  const std::vector<int> signals = row->signals;
  for (auto it = signals.rbegin(); ok && it != signals.rend(); ++it) {
    ZXdispSignal* sig = ZXsigFind(n, digital, *it);
    if (sig == nullptr) break;
    if (!sig->visible) continue;
    ok = digital ? DrawDigitalCurve(v, *sig) : DrawAnalogueCurve(v, *sig);
    if (!ok) break;
    const bool isFront = *it == front;
    if (digital || isFront) {
      DrawSegments(v);
      if (!digital) DrawFrontName(v, *sig);
      DrawLabelArea(v, *sig, *row);
      if (w->grid) DrawGrid(v);
    }
    DrawTrigger(v);
    DrawAxes(v, *sig, !digital && isFront);
  }
  RestoreDC(hdc, saved);
}

long ZXpaintEvent(const DM_Event& event) {
  const DM_ID canvas = event.object;
  if (canvas == 0 || event.hdc == nullptr) return 0;
  const int width = static_cast<int>(ZXkitGetInt(canvas, DM_Attr::realwidth));
  const int height = static_cast<int>(ZXkitGetInt(canvas, DM_Attr::realheight));
  // Rows are found by their canvas, so the kind never depends on the row number.
  if (const ZXchannelRow* row = ZXrowOfObject(canvas); row != nullptr && row->canvas == canvas) {
    ZXpaintRow(row->window, row->digital, row->number, event.hdc, width, height);
    return 0;
  }
  const long long data = ZXkitGetInt(canvas, DM_Attr::userdata);
  const int n = static_cast<int>(data / 65536);
  const long long low = data % 65536;
  if (low == ZX_UD_ZOOMBAR) ZXpaintZoomBar(n, event.hdc, width, height);
  else if (low == ZX_UD_TIMESCALE) ZXpaintTimeScale(n, event.hdc, width, height);
  return 0;
}
