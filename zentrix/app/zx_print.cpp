// Printing a disturbance.
#include "zentrix/app/zx_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gdi/record.h"
#include "platform/print/print.h"
#include "platform/text/numbers.h"
#include "platform/text/shown_text.h"
#include "zentrix/app/zx_draw.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_pen.h"
#include "zentrix/app/zx_print_run.h"
#include "zentrix/app/zx_printer.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_columns.h"
#include "zentrix/records/zx_header_text.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"
#include "zentrix/records/zx_types.h"

namespace {

// Logical page units set by PageMapping (0 .. 1000, y upward): frame lines at kTop and kBottom, a
// kMargin-wide left margin for legends, and kCurves = 1000 - 150 units for the curves.
constexpr int kTop = 930, kBottom = 80, kMargin = 150, kCurves = 850, kPage = 1000;
// At most this many rate-segment ends are taken from the set.
constexpr int kMaxSegments = 90;

// What the printing keeps between calls.
struct PrintState {
  // Set by ZXprintOnAutoPrinters and read through ZXprintLastResult.
  ZXprintResult lastResult = ZXprintResult::Printed;  // of the last automatic print
};

PrintState& S() {
  static PrintState state;
  return state;
}

std::string Setting(const char* key, const char* fallback) {
  std::string v;
  ZXiniGet(key, v, fallback);
  return v;
}

// A setting counts as yes when its first letter is Y or y; an empty one is no.
bool Yes(const std::string& v) { return !v.empty() && (v[0] == 'Y' || v[0] == 'y'); }

void Add(ZXprintRows& list, const ZXprintItem& item) {
  // Rows are keyed by row number; a new row goes after every row of equal or lower position
  // (upper_bound), so rows of the same position keep their arrival order.
  std::vector<ZXprintRow>& rows = item.digital ? list.digital : list.analogue;
  auto row = std::find_if(rows.begin(), rows.end(), [&](const ZXprintRow& r) { return r.row == item.row; });
  if (row == rows.end()) {
    ZXprintRow r;
    r.row = item.row;
    r.position = item.position;
    auto at = std::upper_bound(rows.begin(), rows.end(), r.position,
                               [](int p, const ZXprintRow& x) { return p < x.position; });
    row = rows.insert(at, r);
  }
  auto& items = row->items;
  // A signal already in the row is ignored; others go before the first item of lower signal
  // number, keeping the items in descending signal order.
  if (std::any_of(items.begin(), items.end(), [&](const ZXprintItem& i) { return i.signal == item.signal; })) return;
  auto at = std::find_if(items.begin(), items.end(), [&](const ZXprintItem& i) { return i.signal < item.signal; });
  items.insert(at, item);
  // A row is as high as its highest item.
  row->height = std::max(row->height, item.height);
}

std::string ChannelName(int n, int digital, int channel) {
  std::string name;
  if (digital) ZXdigGetName(n, channel, name);
  else ZXanaGetName(n, channel, name);
  return ZXstrCutShown(name, 18);
}

std::string TrimBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int Coord(double v) {
  // Non-finite values land on 0; others are truncated toward zero and held within the 16-bit range
  // -32768 .. 32767.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

void Text(HDC dc, int x, int y, UINT align, const std::string& text) {
  SetTextAlign(dc, align);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A colour index out of range takes the nearest table entry.
COLORREF ColourOf(int colour) { return ZXcolourTable()[static_cast<size_t>(std::clamp(colour, 0, ZX_COLOURS - 1))].rgb; }

// What every page of one print shares.
struct Job {
  HDC dc = nullptr;
  int n = 0;
  bool interactive = false;
  int rate = 0;
  int trigger = 0;
  // Step, points, spacing and sample range of the print, from ZXprintPlan.
  ZXpagePlan plan;
  bool continuous = false;
  bool digitalAsLine = false;
  int lineHeight = 10;
  // Set only for interactive prints; null otherwise.
  const ZXmeasure* measure = nullptr;
  bool grid = false;
  std::string frameText;
  // Sample numbers where rate segments end, drawn as full-height lines.
  std::vector<int> segmentEnds;
};

// The page of one block: where it starts, its points and margin.
struct Page {
  // The page's first sample, counted from 1; long long because it advances by points x step.
  long long start = 1;
  int points = 0;
  int margin = kMargin;  // M
  int number = 1;
};

std::string FrameText(int n) {
  ZXpath path;
  ZXsetGetPath(n, path);
  std::string full = ZXpathFull(path);
  // Only the last 50 characters of the path are kept.
  if (full.size() > 50) full = full.substr(full.size() - 50);
  std::string object;
  ZXsetGetObject(n, object);
  // The path (Windows-1252) and the names each in their own letters.
  return tqv::text::JoinShown({full, object.empty() ? "   " : "  ", ZXplaceAndTimeText(n, 20)});
}

// Units from one sample to the next as the curves draw them: the points'
// spacing over the samples each point stands for. The time axis, the
// rate-segment lines and the measuring axes are placed with it.
double UnitsPerSample(const Job& job) { return job.plan.step > 0 ? job.plan.spacing / job.plan.step : 0.0; }

void DrawFrame(const Job& job, const Page& page) {
  HDC dc = job.dc;
  const int m = page.margin;
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  // The page number and the frame text stand near the page's lower edge, since y runs upward.
  Text(dc, 10, 10, TA_BOTTOM | TA_LEFT, ZXtext("StSide") + " " + std::to_string(page.number));
  Text(dc, 10, 30, TA_BASELINE | TA_LEFT, job.frameText);
  ZXpen black(dc, PS_SOLID, 1, RGB(0, 0, 0));
  // Frame: the lower and upper lines from the margin to the right edge, and the left line at the
  // margin.
  Line(dc, m, kBottom, kPage, kBottom);
  Line(dc, m, kTop, kPage, kTop);
  Line(dc, m, kBottom, m, kTop);
  Text(dc, 980, 60, TA_BASELINE | TA_RIGHT, ZXtext("StGotoMs"));
  const long long s = job.plan.step;
  const double perSample = UnitsPerSample(job);
  if (job.rate > 0 && page.points > 1) {
    // r is the span of the page in milliseconds; t0 is the page's first sample in milliseconds
    // from the trigger.
    const double r = s * (page.points - 1) * 1000.0 / job.rate;
    const double t0 = (page.start - job.trigger) * 1000.0 / job.rate;
    // Units per millisecond as the points are drawn (on a page without
    // margin, or printed unattended, the points do not span its width).
    const double f = perSample * job.rate / 1000.0;
    // g is the major tick spacing, in whole milliseconds, for that span.
    const int g = ZXtickSpacing(r, 100).major;
    const long long base = static_cast<long long>(std::ceil(t0));
    ZXscaleLabels labels;
    // Starts at the first i where base + i is a multiple of g. Example: base -37, g 20 gives ((37
    // % 20) + 20) % 20 = 17, so the first tick is at -20 ms.
    for (long long i = g > 0 ? ((-base) % g + g) % g : 0; g > 0 && i < r; i += g) {
      const long long t = base + i;
      // The offset (ceil(t0) - t0) x f moves the ticks from the page start to the first whole
      // millisecond.
      const int x = Coord(m + std::trunc(i * f + 0.5) + (std::ceil(t0) - t0) * f);
      Line(dc, x, kTop, x, kTop - 10);
      Line(dc, x, kBottom, x, kBottom + 10);
      if (job.interactive && job.grid) {
        ZXpen dotted(dc, PS_DOT, 1, RGB(0, 0, 0));
        Line(dc, x, kBottom, x, kTop);
      }
      // Time labels go above the upper and below the lower frame line, only where labels.Take
      // accepts them.
      if (labels.Take(dc, x, std::to_string(t))) {
        Text(dc, x, 940, TA_BASELINE | TA_CENTER, std::to_string(t));
        Text(dc, x, 70, TA_TOP | TA_CENTER, std::to_string(t));
      }
      // The trigger instant (0 ms) gets a full-height line.
      if (t == 0) Line(dc, x, kBottom, x, kTop);
    }
  }
  // Rate-segment boundaries, at the positions the store gives.
  const long long span = s * page.points;
  for (int b : job.segmentEnds) {
    // Only boundaries strictly inside the page's span of step x points samples are drawn.
    if (!(page.start < b && b < page.start + span)) continue;
    const int x = page.points > 1 ? Coord(m + perSample * static_cast<double>(b - page.start + 1)) : m;
    Line(dc, x, kBottom, x, kTop);
  }
  if (job.measure != nullptr && job.measure->on) {
    {
      ZXpen dotted(dc, PS_DOT, 1, RGB(0, 0, 0));
      for (int axis : {job.measure->axis1, job.measure->axis2}) {
        if (!(page.start < axis && axis < page.start + span)) continue;
        // Axes stand axis - start samples from the margin, rounded; on a page of one point they
        // lie on the margin.
        const int x = page.points > 1 ? m + Coord(perSample * static_cast<double>(axis - page.start) + 0.5) : m;
        Line(dc, x, kBottom, x, kTop);
      }
    }
    Text(dc, 10, 50, TA_BOTTOM | TA_LEFT, ZXtext("StAngle") + " = " + std::to_string(job.measure->angle));
    Text(dc, 250, 50, TA_BOTTOM | TA_LEFT, ZXtext("StTimeBetweenAxis") + " = " + std::to_string(job.measure->timeMs) + " ms");
  }
}

// The decimals of a legend line: the first signal's, and one more for each
// decade its range lies below the first one's, so that a signal of a
// smaller range (in kA beside one in A) keeps as many significant digits.
int LegendDecimals(int decimals, double firstRange, double range) {
  // Example: first range 100 (floor log10 2) and range 0.5 (floor log10 -1) add 3 decimals; a
  // non-positive or non-finite range keeps the first signal's count, and at most 30 are added.
  const double r = std::fabs(range);
  if (!(firstRange > 0) || !(r > 0) || !std::isfinite(r)) return decimals;
  const double below = std::floor(std::log10(firstRange)) - std::floor(std::log10(r));
  return below > 0 ? decimals + static_cast<int>(std::min(below, 30.0)) : decimals;
}

// The value text of a scale bar or legend: "%.f %s", or d decimals.
std::string ValueText(double value, int decimals, const std::string& unit) {
  return tqv::text::FormatFixed(value, std::max(decimals, 0)) + " " + unit;
}

// The print item that stands in front of its window row.
bool IsFront(const Job& job, const ZXprintItem& item) {
  const ZXchannelRow* row = ZXrowFind(job.n, item.digital, item.row);
  // Compares with the first signal of the window row, so only that signal of a row gets axis
  // values.
  return row != nullptr && !row->signals.empty() && row->signals.front() == item.signal;
}

// Where each point of a page stands for more than one sample (step > 1):
// the end of each point's samples, point k holding start + k x step up to
// (not including) the next point's; empty where a point is one sample.
std::vector<int> PointEnds(const Job& job, const Page& page) {
  std::vector<int> ends;
  if (job.plan.step <= 1 || page.points < 1) return ends;
  ends.resize(static_cast<size_t>(page.points));
  // Example: start 1, step 3 and 4 points give ends 4, 7, 10, 13.
  for (int k = 0; k < page.points; ++k)
    ends[static_cast<size_t>(k)] = static_cast<int>(page.start + static_cast<long long>(k + 1) * job.plan.step);
  return ends;
}

void DrawAxisValues(const Job& job, const Page& page, const ZXprintItem& item, int y, int h) {
  // m is the number of samples the page covers; an axis is labelled only where it falls on them.
  const long long m = job.plan.step * page.points;
  auto xOf = [&](int axis) {
    // The text begins 5 units right of the axis line.
    return page.margin + (page.points > 1 ? Coord(UnitsPerSample(job) * static_cast<double>(axis - page.start)) : 0) + 5;
  };
  const int a1 = job.measure->axis1, a2 = job.measure->axis2;
  SetTextColor(job.dc, ColourOf(item.colour));
  if (page.start <= a1 && a1 <= page.start + m - 1) {
    double value = 0;
    std::string unit;
    ZXanaGetValueAt(job.n, item.channel, a1, value, unit);
    std::string text = ZXnumFormatSig(value, 4);
    int enabled = 0, valid = 0;
    double rms = 0;
    // A failed RMS query counts as not valid, so an enabled RMS then shows as "?".
    if (ZXanaGetRms(job.n, item.channel, a1, enabled, rms, valid) != ZX_OK) valid = 0;
    if (enabled && valid) text += ", " + ZXtext("StTextRMS") + "=" + ZXnumFormatSig(rms, 4);
    else if (enabled) text += ", RMS=?";
    // Axis 1's value and RMS stand at three quarters of the row height and axis 2's value at a
    // quarter, so the two texts do not share a line.
    Text(job.dc, xOf(a1), y + 3 * h / 4, TA_BASELINE | TA_LEFT, text);
  }
  if (page.start <= a2 && a2 <= page.start + m - 1) {
    double value = 0;
    std::string unit;
    ZXanaGetValueAt(job.n, item.channel, a2, value, unit);
    Text(job.dc, xOf(a2), y + h / 4, TA_BASELINE | TA_LEFT, ZXnumFormatSig(value, 4));
  }
}

void DrawAnalogueRow(const Job& job, const Page& page, const ZXprintRow& row, int y, int h) {
  HDC dc = job.dc;
  const int m = page.margin;
  const bool margin = m > 0;
  // y is the row's lower edge; y0 is its centre, where the zero line and the offset stand.
  const int y0 = y + h / 2;
  {
    ZXpen dotted(dc, PS_DOT, 1, RGB(0, 0, 0));
    Line(dc, m, y0, kPage, y0);
  }
  std::vector<double> ranges;
  for (const ZXprintItem& item : row.items) {
    double range = 0;
    int raw = 0;
    ZXanaGetRange(job.n, item.channel, range, raw);
    // A scale in percent stretches the range: range 1000 at scale 200 becomes 500.
    if (item.scale > 0) range = range * 100 / item.scale;
    ranges.push_back(range);
  }
  if (row.items.empty()) return;
  // The bar is worked out on the first range's magnitude: a channel
  // recorded with a negative multiplier (its polarity turned) has a range
  // below zero, and its legend gives the value at the bar's end below zero.
  const double r1 = std::fabs(ranges[0]);
  double n1 = 0;
  int decimals = 0;
  int bar = h / 2;
  if (r1 > 0) {
    // The bar's value n1 is the first range's magnitude rounded to 1, 2, 5 or 10 times its decade.
    // Example: r1 3700 gives e 3, g 1000, c 4, so n1 is 2000 and the bar 2000 / 3700 x h / 2; r1
    // 0.037 gives e -2 and 2 decimals.
    const double e = std::floor(std::log10(r1));
    const double g = std::pow(10.0, e);
    const double c = std::ceil(r1 / g);
    n1 = c < 2.1 ? g : c < 4.9 ? 2 * g : c < 9.9 ? 5 * g : 10 * g;
    bar = static_cast<int>(n1 / r1 * h * 0.5);
    decimals = e >= 0 ? 0 : static_cast<int>(-e);
  }
  auto channel = [&](const ZXprintItem& item) {
    ZXanaChan* chan = nullptr;
    return ZXanaFind(job.n, item.channel, chan) == ZX_OK ? chan : nullptr;
  };
  if (margin) {
    const ZXanaChan* first = channel(row.items[0]);
    const double offset = first ? first->offset : 0.0;
    SetTextColor(dc, RGB(0, 0, 0));
    // The first signal's offset is printed at the centre line.
    Text(dc, m - 9, y0, TA_BASELINE | TA_RIGHT, std::to_string(static_cast<long long>(offset)));
    ZXpen pen(dc, PS_SOLID, 1, ColourOf(row.items[0].colour));
    // Scale bar: a vertical line with an arrowhead 15 units past the bar's end, a tick at the
    // bar's end and one at the centre.
    Line(dc, m - 6, y0, m - 6, y0 + bar + 15);
    MoveToEx(dc, m - 9, y0 + bar + 12, nullptr);
    LineTo(dc, m - 6, y0 + bar + 15);
    LineTo(dc, m - 3, y0 + bar + 12);
    Line(dc, m - 8, y0 + bar, m - 4, y0 + bar);
    Line(dc, m - 9, y0, m - 3, y0);
    for (size_t i = 0; i < row.items.size() && i < 4; ++i) {
      const ZXprintItem& item = row.items[i];
      const ZXanaChan* chan = channel(item);
      const int yi = y0 + bar - static_cast<int>(i) * (job.lineHeight + 2);
      SetTextColor(dc, ColourOf(item.colour));
      Text(dc, m - 80, yi, TA_BASELINE | TA_RIGHT, TrimBlanks(item.name));
      {
        ZXpen sample(dc, PS_SOLID, 1, ColourOf(item.colour));
        // Called with 1 and then 0, as the curve loops call it for a stroke's first point and the
        // points after, to draw a sample of the item's line style from m - 80 to m - 110.
        ZXdrawLine(dc, 1, m - 80, yi, item.handle);
        ZXdrawLine(dc, 0, m - 110, yi, item.handle);
      }
      // Each item's value at the bar's end is n1 scaled by its own range over the first one's,
      // plus its offset.
      const double ni = r1 > 0 ? n1 / r1 * ranges[i] : 0.0;
      Text(dc, m - 14, yi, TA_BASELINE | TA_RIGHT,
           ValueText(ni + (chan ? chan->offset : 0.0), LegendDecimals(decimals, r1, ranges[i]),
                     chan ? chan->unit : std::string()));
    }
  }
  const int points = page.points;
  // At least one slot, even for a page without points.
  std::vector<int> values(static_cast<size_t>(std::max(points, 1))), flags(values.size());
  std::vector<ZXcolumn> columns;
  const std::vector<int> ends = PointEnds(job, page);
  for (const ZXprintItem& item : row.items) {
    double range = 0;
    int rr = 0;
    ZXanaGetRange(job.n, item.channel, range, rr);
    auto dyOf = [&](int value) {
      // Maps a raw value in -rr .. rr, after the percent scale, onto 0 .. h above the lower edge,
      // held within -h .. h; without a raw range the curve lies on the centre. Example: rr 1000,
      // scale 100, value 500 gives 0.75 h.
      const int dy = rr >= 1 ? Coord(h * (value * item.scale * 0.01 + rr) / (2.0 * rr)) : static_cast<int>(h * 0.5);
      return std::clamp(dy, -h, h);
    };
    ZXpen pen(dc, PS_SOLID, 1, ColourOf(item.colour));
    int delivered = 0, dy = 0;
    if (!ends.empty()) {
      // Each point stands for step samples: a stroke from the first of
      // their extremes to the second.
      columns.resize(ends.size());
      // A failed read leaves the item loop, so the items after it are not drawn.
      if (ZXanaGetColumns(job.n, item.channel, static_cast<int>(page.start), ends.data(), static_cast<int>(ends.size()),
                          delivered, columns.data()) != ZX_OK)
        break;
      for (int k = 0; k < delivered; ++k) {
        const ZXcolumn& c = columns[static_cast<size_t>(k)];
        const int x = Coord(k * job.plan.spacing + m);
        // Each column is a vertical stroke between its extremes in the order they occurred
        // (highFirst), joined to the previous column's last point.
        const int d0 = dyOf(c.highFirst ? c.high : c.low), d1 = dyOf(c.highFirst ? c.low : c.high);
        ZXdrawLine(dc, k == 0 ? 1 : 0, x, y + d0, item.handle);
        if (d1 != d0) ZXdrawLine(dc, 0, x, y + d1, item.handle);
        dy = d1;
      }
    } else {
      if (ZXanaGetRaw(job.n, item.channel, static_cast<int>(page.start), points, job.plan.step, delivered,
                      values.data(), flags.data()) != ZX_OK)
        break;
      for (int k = 0; k < delivered; ++k) {
        dy = dyOf(values[static_cast<size_t>(k)]);
        ZXdrawLine(dc, k == 0 ? 1 : 0, Coord(k * job.plan.spacing + m), y + dy, item.handle);
      }
    }
    // One point: drawn at the left margin.
    if (delivered == 1) ZXdrawLine(dc, 0, m + 1, y + dy, 0);
    // Axis values are drawn only on interactive prints with measuring on.
    if (job.interactive && job.measure != nullptr && job.measure->on && IsFront(job, item))
      DrawAxisValues(job, page, item, y, h);
  }
}

// A digital row's first item at base line y; index counts the digital rows of the page from 0.
void DrawDigitalRow(const Job& job, const Page& page, const ZXprintRow& row, int y, int index) {
  if (row.items.empty()) return;
  HDC dc = job.dc;
  const ZXprintItem& item = row.items[0];
  const int m = page.margin;
  // The label line's length cycles 60, 40, 20, 0 units with the row index, so the labels of four
  // successive rows stand at different distances from the margin. Example: index 5 gives 40.
  const int lr = 60 - 20 * (index % 4);
  if (m > 0) {
    ZXpen black(dc, PS_SOLID, 1, RGB(0, 0, 0));
    Line(dc, m - lr, y, m, y);
    SetTextColor(dc, RGB(0, 0, 0));
    // With digitalAsLine the label is the signal number, else the trimmed name.
    Text(dc, m - lr - 2, y, TA_BASELINE | TA_RIGHT,
         job.digitalAsLine ? std::to_string(item.signal) : TrimBlanks(item.name));
  }
  const int points = page.points;
  std::vector<int> values(static_cast<size_t>(std::max(points, 1))), flags(values.size());
  // Where each point stands for step samples: a point is 1 where any of
  // them is, and a change of state among them gets its edge.
  std::vector<char> changes(values.size(), 0);
  const std::vector<int> ends = PointEnds(job, page);
  int delivered = 0;
  if (!ends.empty()) {
    std::vector<ZXcolumn> columns(ends.size());
    if (ZXdigGetColumns(job.n, item.channel, static_cast<int>(page.start), ends.data(), static_cast<int>(ends.size()),
                        delivered, columns.data()) != ZX_OK ||
        delivered < 1)
      return;
    for (int k = 0; k < delivered; ++k) {
      // A point is 1 when its samples' high is, and marks a change where low and high differ.
      values[static_cast<size_t>(k)] = columns[static_cast<size_t>(k)].high;
      changes[static_cast<size_t>(k)] = columns[static_cast<size_t>(k)].low != columns[static_cast<size_t>(k)].high;
    }
  } else if (ZXdigGetRaw(job.n, item.channel, static_cast<int>(page.start), points, job.plan.step, delivered,
                         values.data(), flags.data()) != ZX_OK ||
             delivered < 1) {
    return;
  }
  const COLORREF colour = ColourOf(item.colour);
  auto xOf = [&](int k) { return Coord(k * job.plan.spacing + m); };
  int k = 0;
  while (k < delivered) {
    const bool one = values[static_cast<size_t>(k)] != 0;
    int end = k;
    while (end + 1 < delivered && (values[static_cast<size_t>(end + 1)] != 0) == one) ++end;
    // A run ends where the next begins; the last run is at least one unit long.
    const int x0 = xOf(k), x1 = end + 1 < delivered ? xOf(end + 1) : std::max(xOf(end), x0 + 1);
    // Ones stand 5 units above the base line unless drawn as a line; ones are solid, zeros dotted.
    const int level = one && !job.digitalAsLine ? y + 5 : y;
    {
      ZXpen pen(dc, one ? PS_SOLID : PS_DOT, 1, colour);
      Line(dc, x0, level, x1, level);
    }
    if (!job.digitalAsLine && end + 1 < delivered) {
      // The edge to the next value.
      ZXpen pen(dc, PS_SOLID, 1, colour);
      Line(dc, x1, y, x1, y + 5);
    }
    k = end + 1;
  }
  if (!job.digitalAsLine) {
    // The edges of the changes within a point.
    ZXpen pen(dc, PS_SOLID, 1, colour);
    for (int i = 0; i < delivered; ++i)
      if (changes[static_cast<size_t>(i)]) Line(dc, xOf(i), y, xOf(i), y + 5);
  }
}

// One block of rows: lower edges and base lines from the top of the page.
struct Placed {
  const ZXprintRow* row;
  bool digital;
  int y;  // analogue: lower edge; digital: base line
  int h;  // analogue height in units
  int index;  // digital rows: number within the block
};

// Walks the rows in blocks that fit the page height.
std::vector<std::vector<Placed>> Blocks(const ZXprintRows& list, int lineHeight) {
  std::vector<std::vector<Placed>> blocks;
  std::vector<Placed> block;
  int y = kTop;          // the lower edge of the last analogue row
  int digitalY = kTop;   // the next digital base line
  bool anyAnalogue = false;
  int digitalIndex = 0;
  auto finish = [&] {
    if (!block.empty()) blocks.push_back(block);
    block.clear();
    y = kTop;
    anyAnalogue = false;
    digitalIndex = 0;
  };
  for (const ZXprintRow& row : list.analogue) {
    // A row height counts ten page units: a height of 10 gives 100.
    const int h = row.height * 10;
    // Analogue rows stack down from kTop with 13 units between them. Example: two rows of height
    // 10 get lower edges 830 and 717.
    int lower = anyAnalogue ? y - 13 - h : kTop - h;
    // A row that would pass below kBottom starts a new block unless the block is empty, so a
    // single over-tall row still gets a block of its own.
    if (lower < kBottom && !block.empty()) {
      finish();
      lower = kTop - h;
    }
    block.push_back({&row, false, lower, h, 0});
    y = lower;
    anyAnalogue = true;
  }
  // Digital rows start at the last analogue row's lower edge, or two text lines below kTop when
  // there is none.
  digitalY = anyAnalogue ? y : kTop - 2 * lineHeight;
  for (const ZXprintRow& row : list.digital) {
    if (digitalY < kBottom && !block.empty()) {
      finish();
      digitalY = kTop - 2 * lineHeight;
    }
    block.push_back({&row, true, digitalY, 0, digitalIndex});
    ++digitalIndex;
    // Each digital row moves down two text lines and every fourth only one, in step with the four
    // label lengths of DrawDigitalRow.
    digitalY -= digitalIndex % 4 == 0 ? lineHeight : 2 * lineHeight;
  }
  finish();
  return blocks;
}

// The pages of a block, each with its start, points and margin.
template <class F>
void ForEachPage(const Job& job, F f) {
  Page page;
  page.start = job.plan.start;
  page.number = 1;
  while (page.start < job.plan.end) {
    // Every page has the margin unless printing continuously, where the pages after the first drop
    // it and take more points.
    const bool margin = !(job.continuous && page.number > 1);
    page.margin = margin ? kMargin : 0;
    page.points = margin ? job.plan.points : ZXprintPointsWithoutMargin(job.plan.points);
    if (!f(page)) return;
    // The next page starts after the samples this one covered.
    page.start += static_cast<long long>(page.points) * job.plan.step;
    ++page.number;
    // A print of the displayed range stops after its first page.
    if (job.plan.onePage) return;
  }
}

void DrawPage(const Job& job, const Page& page, const std::vector<Placed>& block) {
  DrawFrame(job, page);
  for (const Placed& p : block) {
    if (p.digital) DrawDigitalRow(job, page, *p.row, p.y, p.index);
    else DrawAnalogueRow(job, page, *p.row, p.y, p.h);
  }
}

int PrintPages(Job& job, const ZXprintRows& list) {
  HDC dc = job.dc;
  char title[40] = "";
  // The document title comes from the main window's text, at most 39 characters.
  if (HWND main = ZXpriMainWindow()) GetWindowTextA(main, title, sizeof title);
  int r = Escape(dc, STARTDOC, static_cast<int>(std::strlen(title)), title, nullptr);
  if (r <= 0) {
    ZXlog("Error from start doc " + std::to_string(r), 0);
    // A start-doc failure is logged and returns 20.
    return 20;
  }
  int rc = 0;
  for (const std::vector<Placed>& block : Blocks(list, job.lineHeight)) {
    ForEachPage(job, [&](const Page& page) {
      // The waiting messages run before each page (without a timer's wait,
      // which would cost a tenth of a second a page).
      ZXXwinServePending();
      DrawPage(job, page, block);
      // A failed new frame sets 1 and stops both the page and the block loops; the document is
      // then aborted instead of ended.
      if (Escape(dc, NEWFRAME, 0, nullptr, nullptr) <= 0) rc = 1;
      return rc == 0;
    });
    if (rc != 0) break;
  }
  if (rc == 0) Escape(dc, ENDDOC, 0, nullptr, nullptr);
  else Escape(dc, ABORTDOC, 0, nullptr, nullptr);
  return rc;
}

// What a print of window (set) n needs, on a context with the page mapping
// and the printer font set.
Job MakeJob(HDC dc, int n, int whole, int interactive) {
  Job job;
  job.dc = dc;
  job.n = n;
  job.interactive = interactive != 0;
  ZXsetGetRate(n, job.rate);
  ZXsetGetTriggerPos(n, job.trigger);
  const int total = ZXnavTotal(n);
  const ZXdistWin* w = ZXwinFind(n);
  // Without a window the whole recording is the range.
  const int first = w ? w->first : 1, width = w ? w->width : total;
  job.plan = ZXprintPlan(first, width, total, whole != 0, job.interactive,
                         tqv::text::AtoI(Setting("VALUES_PER_PAGE", "450")));
  job.continuous = Yes(Setting("PRINT_CONTINUOUS", "N"));
  job.digitalAsLine = Yes(Setting("PRINT_DIG_AS_LINE", "N"));
  job.grid = w != nullptr && w->grid;
  job.measure = job.interactive ? ZXmeasureOf(n) : nullptr;
  job.frameText = FrameText(n);
  int ends[kMaxSegments], full[kMaxSegments], count = 0;
  if (ZXsetGetSegments(n, kMaxSegments, ends, full, count) == ZX_OK) job.segmentEnds.assign(ends, ends + count);
  // The line height is at least 1, so the digital rows always move down.
  job.lineHeight = std::max(1, ZXpriLineHeight());
  return job;
}

ZXprintRows ListFor(int n, int whole, int interactive) {
  // Interactive prints take the window's signals, limited to the displayed rows unless whole;
  // others take the template's.
  return interactive ? ZXprintListOfWindow(n, whole == 0) : ZXprintListOfTemplate(n);
}

void PageMapping(HDC dc) {
  // A logical 1000 x 1000 over the printable area, with the y axis flipped so that 0 is the lower
  // edge.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, kPage, kPage, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, HORZRES), -GetDeviceCaps(dc, VERTRES), nullptr);
  SetViewportOrgEx(dc, 0, GetDeviceCaps(dc, VERTRES), nullptr);
}

// The set's sample file must be there for the native and COMTRADE formats.
bool SamplesThere(int n) {
  ZXpath path;
  if (ZXsetGetPath(n, path) != ZX_OK) return false;
  // Other formats are taken as present without a check.
  if (path.format != ZX_FMT_NATIVE && path.format != ZX_FMT_COMTRADE) return true;
  // A native set opened with a pattern: the files of its records.
  int count = 0, ids[ZX_MAX_SET_RECORDS] = {};
  ZXsetGetRecords(n, count, ids);
  for (int i = 0; i < count; ++i) {
    ZXrecord* rec = nullptr;
    // Records that cannot be looked up are skipped; every other record's sample file, with
    // extension ztx or dat, must exist, and a set without records counts as absent.
    if (ZXrecLookup(ids[i], rec) != 1) continue;
    ZXpath samples = rec->path;
    ZXextSet(samples.fileName, path.format == ZX_FMT_NATIVE ? "ztx" : "dat");
    if (!ZXpathExists(samples)) return false;
  }
  return count > 0;
}

int TextPrint(const std::string& file, int ownPrinter) {
  // With ownPrinter the default printer is opened and closed around the text; otherwise the
  // printer the caller opened is used.
  if (ownPrinter) {
    int rc = ZXpriOpen(ZX_PRI_DEFAULT, 0);
    if (rc != 0) return rc;
  }
  int rc = ZXpriTextFile(file);
  if (ownPrinter) ZXpriClose();
  return rc;
}

}  // namespace

ZXprintRows ZXprintListOfWindow(int n, bool displayed) {
  ZXprintRows list;
  if (ZXwinFind(n) == nullptr) return list;
  // Each area's visible band runs from its y origin to two units short of its height.
  long long from[2] = {0, 0}, to[2] = {0, 0};
  for (int digital = 0; digital < 2; ++digital) {
    DM_ID area = ZXwinArea(n, digital);
    from[digital] = ZXkitGetInt(area, DM_Attr::yorigin);
    to[digital] = from[digital] + ZXkitGetInt(area, DM_Attr::height) - 2;
  }
  ZXtmplEntry e;
  // Walks the template's signals in order: the first call with 1, the next ones with 0.
  for (int rc = ZXtmplNextSignal(n, 1, e); rc == 0; rc = ZXtmplNextSignal(n, 0, e)) {
    const int digital = e.kind == ZX_KIND_DIGITAL ? 1 : 0;
    const ZXdispSignal* sig = ZXsigFind(n, digital, e.number);
    const ZXchannelRow* row = sig ? ZXrowFind(n, digital, sig->row) : nullptr;
    if (sig == nullptr || row == nullptr || !sig->visible) continue;
    ZXprintItem item;
    item.digital = digital;
    item.signal = sig->number;
    item.channel = sig->channel;
    item.colour = sig->colour;
    item.handle = sig->handle;
    item.scale = sig->scale;
    item.row = sig->row;
    item.position = static_cast<int>(ZXkitGetInt(row->canvas, DM_Attr::ytop)) + 1;
    // On a print of the displayed part the canvas height is doubled.
    item.height = static_cast<int>(ZXkitGetInt(row->canvas, DM_Attr::height)) * (displayed ? 2 : 1);
    item.name = ZXstrCutShown(sig->name, 18);
    // A print of the displayed part keeps only rows whose top lies in the visible band.
    if (displayed && (item.position < from[digital] || item.position > to[digital])) continue;
    Add(list, item);
  }
  return list;
}

ZXprintRows ZXprintListOfTemplate(int n) {
  ZXprintRows list;
  ZXtmplEntry e;
  for (int rc = ZXtmplNextEntry(n, 1, e); rc == 0; rc = ZXtmplNextEntry(n, 0, e)) {
    if (!e.visible) continue;
    ZXprintItem item;
    item.digital = e.kind == ZX_KIND_DIGITAL ? 1 : 0;
    item.signal = e.number;
    item.channel = e.channel;
    item.colour = e.colour;
    item.handle = e.handle;
    item.scale = e.scale;
    // Template rows are keyed and ordered by their sequence number.
    item.row = e.seqno;
    item.position = e.seqno;
    item.height = e.height;
    item.name = ChannelName(n, item.digital, e.channel);
    Add(list, item);
  }
  return list;
}

// One margin's worth of points more for each full curves width. Example: 1700 points give 1700 +
// 150 x 2 = 2000.
int ZXprintPointsWithoutMargin(int points) { return points + kMargin * (points / kCurves); }

ZXpagePlan ZXprintPlan(int first, int width, int total, bool whole, bool interactive, int valuesPerPage) {
  ZXpagePlan plan;
  // An unattended whole print has one sample per point and valuesPerPage points a page (450 when
  // under 1), spaced 850 / points.
  if (whole && !interactive) {
    plan.step = 1;
    plan.points = valuesPerPage < 1 ? 450 : valuesPerPage;
    plan.start = 1;
    plan.end = static_cast<long long>(total) + 1;
    plan.spacing = static_cast<double>(kCurves) / plan.points;
    return plan;
  }
  // Otherwise the step keeps the points within 850. Example: width 2000 gives step 1999 / 850 + 1
  // = 3, 666 points and spacing 850 / 665.
  plan.step = std::max(width - 1, 0) / kCurves + 1;
  plan.points = std::max(width / plan.step, 1);
  // A page of one point draws it at the left margin.
  plan.spacing = plan.points > 1 ? static_cast<double>(kCurves) / (plan.points - 1) : 0.0;
  if (whole) {
    plan.start = 1;
    plan.end = static_cast<long long>(total) + 1;
  } else {
    plan.start = first;
    plan.end = static_cast<long long>(first) + width;
    // The displayed range prints as exactly one page.
    plan.onePage = true;
  }
  return plan;
}

int ZXprintCurves(int n, int whole, int interactive) {
  HDC dc = ZXpriGetDC();
  // A missing printer context returns 1.
  if (dc == nullptr) return 1;
  // The context's state is saved and restored around the mapping and the font.
  const int saved = SaveDC(dc);
  PageMapping(dc);
  ZXpriFontSelect();
  Job job = MakeJob(dc, n, whole, interactive);
  const int rc = PrintPages(job, ListFor(n, whole, interactive));
  ZXpriFontRelease();
  RestoreDC(dc, saved);
  return rc;
}

int ZXprintPageCount(int n, int whole, int interactive) {
  // Counts pages on a recording context of the screen, so nothing is printed; each block has the
  // same pages, since ForEachPage does not depend on the block.
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  Job job = MakeJob(dc, n, whole, interactive);
  int pages = 0;
  for (size_t b = Blocks(ListFor(n, whole, interactive), job.lineHeight).size(); b > 0; --b)
    ForEachPage(job, [&](const Page&) { return ++pages > 0; });
  DeleteDC(dc);
  return pages;
}

bool ZXprintDrawPage(HDC dc, int n, int whole, int interactive, int block, int number) {
  const int saved = SaveDC(dc);
  PageMapping(dc);
  Job job = MakeJob(dc, n, whole, interactive);
  const ZXprintRows list = ListFor(n, whole, interactive);
  const auto blocks = Blocks(list, job.lineHeight);
  bool drawn = false;
  // Draws only page number of the given block; the result says whether that page was found.
  if (block >= 0 && block < static_cast<int>(blocks.size())) {
    ForEachPage(job, [&](const Page& page) {
      if (page.number != number) return true;
      DrawPage(job, page, blocks[static_cast<size_t>(block)]);
      drawn = true;
      return false;
    });
  }
  RestoreDC(dc, saved);
  return drawn;
}

int ZXprintHeader(int n, int ownPrinter) {
  std::string name;
  int rc = ZXsetWriteHeader(n, name);
  if (rc != ZX_OK) return rc;
  // The header is written first; an empty name falls back to HEADER.TMP.
  return TextPrint(name.empty() ? std::string("HEADER.TMP") : name, ownPrinter);
}

int ZXprintComment(int n, int ownPrinter) {
  std::string dir, name;
  // A missing comment name gives ZX_ERR_NOFILE; a name without a file gives 0, with nothing
  // printed.
  if (ZXsetGetHeaderPath(n, 1, dir, name) != ZX_OK || name.empty()) return ZX_ERR_NOFILE;
  ZXpath path;
  ZXpathMake(path, name, dir, 0);
  if (!ZXpathExists(path)) return 0;
  return TextPrint(ZXpathFull(path), ownPrinter);
}

int ZXprintTemplate(int n, int ownPrinter) {
  if (ownPrinter) {
    int rc = ZXpriOpen(ZX_PRI_DEFAULT, 0);
    if (rc != 0) return rc;
  }
  HDC dc = ZXpriGetDC();
  const ZXprintRows list = ZXprintListOfWindow(n, false);
  ZXpriTextMapping();
  ZXpriFontSelect();
  // h is at least 1, so the rows always move down.
  const int h = std::max(1, ZXpriLineHeight());
  int rc = 0;
  if (!ZXpriStartDoc()) {
    ZXpriEndDoc(0);
    rc = 20;
  } else {
    auto heads = [&] {
      SetTextAlign(dc, TA_TOP | TA_LEFT);
      const std::pair<int, const char*> columns[] = {{100, "StSignal"}, {200, "StName"},   {350, "StChannel"},
                                                     {450, "StColour"}, {570, "StHandle"}, {700, "StVisible"},
                                                     {800, "StHeight"}};
      for (const auto& [x, object] : columns) {
        const std::string t = ZXtext(object);
        TextOutA(dc, x, 0, t.c_str(), static_cast<int>(t.size()));
      }
    };
    heads();
    int y = h;
    for (const std::vector<ZXprintRow>* rows : {&list.analogue, &list.digital}) {
      for (const ZXprintRow& row : *rows) {
        for (const ZXprintItem& item : row.items) {
          // Before a row would pass 900 units a new page starts; a failed new frame or an abort
          // gives 20 and stops all three loops.
          if (y + h > 900) {
            if (Escape(dc, NEWFRAME, 0, nullptr, nullptr) <= 0 || ZXpriAborted()) {
              rc = 20;
              break;
            }
            y = 0;
          }
          const char kind = item.digital ? 'D' : 'A';
          const std::string cells[] = {std::string(1, kind) + std::to_string(item.signal),
                                       ChannelName(n, item.digital, item.channel),
                                       std::string(1, kind) + std::to_string(item.row),
                                       ZXcolourTable()[static_cast<size_t>(std::clamp(item.colour, 0, ZX_COLOURS - 1))].displayName,
                                       "",
                                       ZXtext(item.visible ? "StYes" : "StNo"),
                                       std::to_string(static_cast<long long>(item.scale))};
          const int xs[] = {100, 200, 350, 450, 570, 700, 800};
          SetTextAlign(dc, TA_TOP | TA_LEFT);
          for (int c = 0; c < 7; ++c)
            if (!cells[c].empty()) TextOutA(dc, xs[c], y, cells[c].c_str(), static_cast<int>(cells[c].size()));
          {
            ZXpen black(dc, PS_SOLID, 1, RGB(0, 0, 0));
            // The handle column shows a sample of the line style from 570 to 630 instead of text.
            ZXdrawLine(dc, 1, 570, y + h / 2, item.handle);
            ZXdrawLine(dc, 0, 630, y + h / 2, item.handle);
          }
          y += h;
        }
        if (rc != 0) break;
      }
      if (rc != 0) break;
    }
    // An abort reported after the last row also counts as a failure.
    const bool ok = rc == 0 && !ZXpriAborted();
    ZXpriEndDoc(ok ? 1 : 0);
    if (!ok) rc = 20;
  }
  ZXpriFontRelease();
  ZXpriRestoreMapping();
  if (ownPrinter) ZXpriClose();
  return rc;
}

long ZXpriOutDist(int n, int whole, int interactive) {
  if (whole) {
    // A whole print first prints the comment and the header on sessions of their own on the
    // default printer; their results are not returned.
    ZXprintComment(n, 1);
    ZXprintHeader(n, 1);
  }
  // Without sample files nothing more is printed and 0 is returned.
  if (!SamplesThere(n)) return 0;
  // Unattended prints use the printer that is already open.
  if (!interactive) return ZXprintCurves(n, whole, 0);
  int rc = ZXpriOpen(ZX_PRI_DEFAULT, 1);
  if (rc != 0) return rc;
  rc = ZXprintCurves(n, whole, 1);
  ZXpriClose();
  return rc;
}

long DistWinPrint(int n, std::string_view choice) {
  int rc = 0;
  // The choice is matched against the texts shown for each entry; an unknown choice prints
  // nothing.
  if (choice == ZXtext("StDisplayDisturbance")) rc = static_cast<int>(ZXpriOutDist(n, 0, 1));
  else if (choice == ZXtext("StWholeDisturbance")) rc = static_cast<int>(ZXpriOutDist(n, 1, 1));
  else if (choice == ZXtext("StHeader")) rc = ZXprintHeader(n, 1);
  else if (choice == ZXtext("StComment")) rc = ZXprintComment(n, 1);
  else if (choice == ZXtext("StTemplate")) rc = ZXprintTemplate(n, 1);
  // Any error is shown as a message; the event always returns 1.
  if (rc != 0) ZXmsgError(rc);
  return 1;
}

namespace {

// Says in the log that the recording of a print run was not printed, and
// why.
void LogNotPrinted(std::string_view fileName, std::string_view folder, const std::string& why) {
  ZXpath path;
  ZXpathMake(path, fileName, folder, 0);
  ZXlog(ZXpathFull(path) + ": not printed: " + why, 1);
}

}  // namespace

int ZXprintOnAutoPrinters(std::string_view fileName, std::string_view folder, int format, int headerOnly,
                          int setOption) {
  // Not printed until the end says otherwise, so every early return leaves that result.
  S().lastResult = ZXprintResult::NotPrinted;
  // Probes the first automatic printer, then the second; when neither opens, the run ends.
  int rc = ZXpriOpen(ZX_PRI_AUTO1, 0);
  if (rc != 0) rc = ZXpriOpen(ZX_PRI_AUTO2, 0);
  if (rc != 0) {
    LogNotPrinted(fileName, folder, tqv::text::Format("no automatic printer can be taken (error %d)", rc));
    return rc;
  }
  // The probe is closed; each printer is opened again below.
  ZXpriClose();
  rc = ZXsetOpen(1, fileName, folder, format, setOption);
  if (rc != ZX_OK) {
    S().lastResult = ZXprintResult::NotOpened;
    const std::string why = ZXreasonText(rc);
    LogNotPrinted(fileName, folder,
                  "the recording cannot be opened: " + (why.empty() ? tqv::text::Format("error %d", rc) : why));
    // The set is closed even after a failed open.
    ZXsetClose(1);
    return rc;
  }
  const std::string here = ZXdirCurrent();
  // The printout template is looked up with the recording's folder current, then the earlier
  // directory is restored.
  ZXdirChange(folder);
  std::string tmpl;
  ZXoptGetTemplate(ZX_TMPL_PRINTOUT, tmpl);
  ZXdirChange(here);
  ZXtmplOpen(1, tmpl);
  int result = 0;
  for (int kind : {ZX_PRI_AUTO1, ZX_PRI_AUTO2}) {
    // A printer that cannot be opened is skipped without changing the result.
    if (ZXpriOpen(kind, 0) != 0) continue;
    int r = 0;
    if (headerOnly) {
      r = ZXprintHeader(1, 0);
    } else {
      ZXprintComment(1, 0);
      r = ZXprintHeader(1, 0);
      if (SamplesThere(1)) {
        // Text goes on a session opened with 0 and curves on one reopened with 1; a failed reopen
        // skips this printer, so its header result does not count.
        ZXpriClose();
        if (ZXpriOpen(kind, 1) != 0) continue;
        r = ZXprintCurves(1, 1, 0);
      }
    }
    ZXpriClose();
    // The code of the last failing printer is kept.
    if (r != 0) result = r;
  }
  ZXsetClose(1);
  ZXtmplClose(1);
  S().lastResult = result == 0 ? ZXprintResult::Printed : ZXprintResult::NotPrinted;
  if (result != 0) LogNotPrinted(fileName, folder, tqv::text::Format("the printer did not take it (error %d)", result));
  return result;
}

ZXprintResult ZXprintLastResult() { return S().lastResult; }

void ZXprintReset() { S() = PrintState{}; }

void ZXprintInstallRun() {
  ZXprintHooks hooks;
  hooks.printEntry = [](const ZXprintEntry& e, int subfolders) {
    // Runs an unattended print of the entry and maps its result to the run's outcome.
    ZXprintOnAutoPrinters(e.path.fileName, e.path.directory, e.path.format, e.header, subfolders);
    switch (ZXprintLastResult()) {
      case ZXprintResult::Printed: return ZXprintOutcome::Printed;
      case ZXprintResult::NotOpened: return ZXprintOutcome::NotOpened;
      default: return ZXprintOutcome::NotPrinted;
    }
  };
  // Lets other work run between entries.
  hooks.letOtherRun = [] { ZXXwinLetOtherRun(); };
  ZXprintHooksSet(hooks);
}
