// Time navigation and zoom.
#include "zentrix/app/zx_navigate.h"

#include <algorithm>

#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_types.h"

namespace {

// Target count of drawn values: zoom out raises step while width / step exceeds it, zoom in lowers
// step while width / (step - 1) stays within it, and zoom to a percentage sets step = width / 200
// + 1.
constexpr int kDrawnValues = 200;
// The least width a zoom to a percentage leaves, or the whole sample count when that is smaller.
constexpr int kNarrowest = 10;

struct NavState {
  // Set by each zoom out before its width is cut to the sample count, and read by a zoom in that
  // starts from the full width; the one static instance serves every window.
  int rememberedWidth = 0;  // 0: none yet
};

NavState& S() {
  static NavState state;
  return state;
}

DM_ID ScrollBar(int n) { return ZXwinObject(n, ".GrTimeScale.SbTimeScroll"); }

// .maxvalue = M, the page and line motion for it.
void SetUpScrollBar(int n, int total, int width, int m) {
  DM_ID bar = ScrollBar(n);
  ZXkitSetInt(bar, DM_Attr::maxvalue, m);
  int page = total < 2 * width ? m : width - 1;
  ZXkitSetInt(bar, DM_Attr::pagemotion, std::max(page, 0));
  ZXkitSetInt(bar, DM_Attr::linemotion, std::max(page / 20, 1));
}

// The position for the window's first sample, with M' given.
void SetScrollPosition(int n, int total, const ZXdistWin& w, int mPrime) {
  DM_ID bar = ScrollBar(n);
  long long lowest = ZXkitGetInt(bar, DM_Attr::minvalue);
  long long pos = 0;
  // Maps first - 1 in 0 .. total - width linearly onto lowest .. M'; a window as wide as the
  // recording keeps position 0. Example: lowest 0, M' 700, first 351, total 1000, width 300 gives
  // 700 x 350 / 700 = 350.
  if (w.width < total)
    pos = lowest + static_cast<long long>(static_cast<double>(mPrime - lowest) * (w.first - 1) / (total - w.width));
  ZXkitSetInt(bar, DM_Attr::curvalue, pos);
}

}  // namespace

int ZXnavTotal(int n) {
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  if (ZXsetGetCounts(n, recorded, samples, lead, trail, total) != ZX_OK) return 0;
  return total;
}

void ZXnavOpenScrollBar(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return;
  int total = ZXnavTotal(n);
  DM_ID bar = ScrollBar(n);
  ZXkitSetInt(bar, DM_Attr::minvalue, 0);
  SetUpScrollBar(n, total, w->width, std::max(total - w->width, 0));
  ZXkitSetInt(bar, DM_Attr::curvalue, 0);
}

void ZXgotoSample(int n, int s) {
  ZXdistWin* w = ZXwinFind(n);
  int total = ZXnavTotal(n);
  if (w == nullptr || total <= 0) return;
  // The upper limit is applied first, so a width above the sample count still yields 1.
  w->first = std::max(1, std::min(s, total - w->width + 1));
  // M' is total - width, the maximum ZXnavOpenScrollBar sets.
  SetScrollPosition(n, total, *w, total - w->width);
  ZXwinRedraw(n);
}

long DistWinHome(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 0;
  DM_ID bar = ScrollBar(n);
  ZXkitSetInt(bar, DM_Attr::curvalue, ZXkitGetInt(bar, DM_Attr::minvalue));
  int before = w->first;
  w->first = 1;
  // Redraws only when the first sample moved.
  if (w->first != before) ZXwinRedraw(n);
  return 1;
}

long DistWinTimeScroll(int n) {
  ZXdistWin* w = ZXwinFind(n);
  int total = ZXnavTotal(n);
  if (w == nullptr || total <= 0) return 0;
  DM_ID bar = ScrollBar(n);
  long long range = ZXkitGetInt(bar, DM_Attr::maxvalue) - ZXkitGetInt(bar, DM_Attr::minvalue);
  // A window showing the whole recording has no range to scroll in.
  if (range <= 0) return 1;
  // The inverse of SetScrollPosition over the bar's own range. Example: total 1000, width 300,
  // range 700, position 350 gives f = 350 and first 351; a position past the range shows the last
  // width samples.
  long long f = static_cast<long long>(total - w->width) * ZXkitGetInt(bar, DM_Attr::curvalue) / range;
  int before = w->first;
  if (total < w->width + f) w->first = total - w->width + 1;
  else w->first = static_cast<int>(f) + 1;
  if (w->first != before) ZXwinRedraw(n);
  return 1;
}

long DistWinGotoTrigg(int n) {
  ZXdistWin* w = ZXwinFind(n);
  int trigger = 0;
  if (w == nullptr || ZXsetGetTriggerPos(n, trigger) != ZX_OK) return 0;
  // Centres the trigger in the window, no earlier than sample 1.
  ZXgotoSample(n, std::max(trigger - w->width / 2, 1));
  return 1;
}

long DistWinGotoTime(int n, int ms) {
  ZXdistWin* w = ZXwinFind(n);
  int trigger = 0, rate = 0;
  if (w == nullptr || ZXsetGetTriggerPos(n, trigger) != ZX_OK || ZXsetGetRate(n, rate) != ZX_OK || rate <= 0) return 0;
  // Trigger sample to milliseconds (integer division truncates), plus ms, and back to samples.
  // Example: rate 1000, trigger 500, ms 20 gives 520; subtracting half the width centres it. The
  // clamp keeps it within int before ZXgotoSample limits it.
  long long s = static_cast<long long>(rate) * (static_cast<long long>(trigger) * 1000 / rate + ms) / 1000;
  s -= w->width / 2;
  ZXgotoSample(n, static_cast<int>(std::clamp<long long>(s, -2000000000LL, 2000000000LL)));
  return 1;
}

long DistWinZoomIn(int n) {
  ZXdistWin* w = ZXwinFind(n);
  int total = ZXnavTotal(n);
  if (w == nullptr || total <= 0) return 0;
  // Zooming in from the full width starts from the width the last zoom out wanted, when one is
  // remembered.
  if (w->width == total && S().rememberedWidth > 0) w->width = S().rememberedWidth;
  // Halves the width, keeping an odd span: 301 becomes 151, the inverse of zoom out's 2 x width -
  // 1. At a width of 18 or less c is 8 or less and nothing changes.
  int c = (w->width - 1) / 2;
  if (c <= 8) return 1;
  w->width = c + 1;
  while (w->step > 1 && w->width / (w->step - 1) <= kDrawnValues) --w->step;
  int m = total - w->width;
  SetUpScrollBar(n, total, w->width, m);
  SetScrollPosition(n, total, *w, m);
  ZXwinRedraw(n);
  return 1;
}

long DistWinZoomOut(int n) {
  ZXdistWin* w = ZXwinFind(n);
  int total = ZXnavTotal(n);
  if (w == nullptr || total <= 0) return 0;
  if (w->width == total) return 1;
  // 151 becomes 301; the remembered width is this doubled value, taken before the cut to the
  // sample count.
  w->width = 2 * w->width - 1;
  S().rememberedWidth = w->width;
  w->width = std::min(w->width, total);
  // A range that would run past the last sample is moved back so that it ends there.
  if (w->first + w->width - 1 > total && w->first > 1) w->first = total - w->width + 1;
  while (w->width / w->step > kDrawnValues) ++w->step;
  int m = total - w->width + 1;
  SetUpScrollBar(n, total, w->width, m);
  SetScrollPosition(n, total, *w, m);
  ZXwinRedraw(n);
  return 1;
}

long DistWinZoom(int n, int percent) {
  ZXdistWin* w = ZXwinFind(n);
  int total = ZXnavTotal(n);
  if (w == nullptr || total <= 0) return 0;
  // Width is (percent + 0.5) percent of total. Example: 50 of 1000 gives 505, then step 505 / 200
  // + 1 = 3.
  double width = (percent + 0.5) * total * 0.01;
  w->width = static_cast<int>(std::clamp(width, 0.0, static_cast<double>(total)));
  w->width = std::max(w->width, std::min(kNarrowest, total));
  w->step = w->width / kDrawnValues + 1;
  SetUpScrollBar(n, total, w->width, total - w->width + 1);
  ZXwinRedraw(n);
  // Redrawn first; a range running past the end is then moved by ZXgotoSample, which redraws
  // again.
  if (w->first + w->width - 1 > total) ZXgotoSample(n, total - w->width + 1);
  return 1;
}

long DistWinZoomInit(int n, DM_ID object) {
  ZXdistWin* w = ZXwinFind(n);
  int total = ZXnavTotal(n);
  if (w == nullptr || total <= 0) return 0;
  // Rounded to a whole percent: width 300 of 1000 shows 30.
  int percent = static_cast<int>(static_cast<double>(w->width) / total * 100 + 0.5);
  ZXkitSetText(object, DM_Attr::content, std::to_string(percent));
  return 1;
}

void ZXnavReset() { S() = NavState{}; }
