// Measuring axes.
#include "zentrix/app/zx_measure.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

ZXmeasure* MeasureOf(int n) {
  ZXdistWin* w = ZXwinFind(n);
  return w ? &w->measure : nullptr;
}

// Puts the axes at a quarter and three quarters of the view, rounded to the nearest sample; for
// example, first 0 and width 101 give 0.25·100+0.5 → 25 and 0.75·100+0.5 → 75.
void Place(ZXmeasure& m, const ZXdistWin& w) {
  m.axis1 = static_cast<int>(0.25 * (w.width - 1) + w.first + 0.5);
  m.axis2 = static_cast<int>(0.75 * (w.width - 1) + w.first + 0.5);
}

void SetText(int n, const char* object, const std::string& text) {
  ZXkitSetText(DM_PathToID(0, "WiDist" + std::to_string(n) + ".GrDiverse." + object), DM_Attr::text, text);
}

}  // namespace

// Each toggle places the axes anew. The read-outs are blanked first, so they stay empty when
// measuring is switched off or the set has no rate.
long DistWinMeasure(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 1;
  ZXmeasure& m = w->measure;
  m.on = !m.on;
  Place(m, *w);
  SetText(n, "StAngleVal", "");
  SetText(n, "StTimeVal", "");
  if (m.on) ZXmeasureResult(n);
  ZXobjRedraw(ZXwinArea(n, 0));
  ZXobjRedraw(ZXwinArea(n, 1));
  return 1;
}

int ZXmeasureIsOn(int n) {
  const ZXmeasure* m = MeasureOf(n);
  return m ? m->on : 0;
}

const ZXmeasure* ZXmeasureOf(int n) { return MeasureOf(n); }

// The axis is mapped from its sample to pixels across the curve area (canvas minus label width). A
// hit is any x within 1% of that area's width.
int ZXmeasureHit(int n, int axis, int canvasWidth, int x) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr || !w->measure.on) return 0;
  const double l = ZXlabelWidth();
  const double c = canvasWidth - l;
  const int position = axis == 1 ? w->measure.axis1 : w->measure.axis2;
  // A one-sample view has its axes at the left edge of the curve area.
  const double at = w->width > 1 ? c * (position - w->first) / (w->width - 1) : 0.0;
  return std::fabs(at - (x - l)) < 0.01 * c ? 1 : 0;
}

void ZXmeasureDrag(int n, int axis, int canvasWidth, int x) {
  ZXdistWin* w = ZXwinFind(n);
  const int l = ZXlabelWidth();
  if (w == nullptr || x < l || canvasWidth <= l) return;
  // Maps the pixel back to a sample with 64-bit intermediates. A drag that lands on the same
  // sample does no recompute or redraw.
  const int position = static_cast<int>(static_cast<long long>(x - l) * w->width / (canvasWidth - l) + w->first);
  int& target = axis == 1 ? w->measure.axis1 : w->measure.axis2;
  if (position == target) return;
  target = position;
  ZXmeasureResult(n);
  ZXwinRedraw(n);
}

int ZXmeasureResult(int n) {
  ZXmeasure* m = MeasureOf(n);
  int rate = 0;
  if (m == nullptr || ZXsetGetRate(n, rate) != ZX_OK || rate == 0) return 1;
  float f = 0;
  ZXsetGetFrequency(n, f);
  // The distance is signed: an axis 2 left of axis 1 gives negative read-outs. For example, d=20,
  // rate 1000 and f=50 give 20 ms and 360°.
  const long long d = static_cast<long long>(m->axis2) - m->axis1;
  m->timeMs = static_cast<int>(d * 1000 / rate);
  m->angle = static_cast<int>(static_cast<double>(d) * f * 360 / rate);
  SetText(n, "StAngleVal", std::to_string(m->angle) + "\xB0");
  SetText(n, "StTimeVal", std::to_string(m->timeMs) + " ms");
  return 0;
}

