// Measuring axes.
#include "zentrix/app/zx_measure.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

struct Slot {
  int window = 0;
  int inUse = 0;
  ZXmeasure m;
};

struct MeasureState {
  std::array<Slot, ZX_WIN_COUNT> slots;
};

MeasureState& S() {
  static MeasureState state;
  return state;
}

Slot* SlotOf(int n) {
  for (Slot& s : S().slots)
    if (s.inUse && s.window == n) return &s;
  return nullptr;
}

Slot* Take(int n) {
  if (Slot* s = SlotOf(n)) return s;
  for (Slot& s : S().slots) {
    if (!s.inUse) {
      s = Slot{n, 1, {}};
      return &s;
    }
  }
  ZXmsgBox("StOpMessage", "StErrOpenMeasureAxis", 1);
  return nullptr;
}

void Place(ZXmeasure& m, const ZXdistWin& w) {
  m.axis1 = static_cast<int>(0.25 * (w.width - 1) + w.first + 0.5);
  m.axis2 = static_cast<int>(0.75 * (w.width - 1) + w.first + 0.5);
}

void SetText(int n, const char* object, const std::string& text) {
  ZXkitSetText(DM_PathToID(0, "WiDist" + std::to_string(n) + ".GrDiverse." + object), DM_Attr::text, text);
}

}  // namespace

long DistWinMeasure(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 1;
  Slot* slot = Take(n);
  if (slot == nullptr) return 1;
  slot->m.on = !slot->m.on;
  Place(slot->m, *w);
  SetText(n, "StAngleVal", "");
  SetText(n, "StTimeVal", "");
  if (slot->m.on) ZXmeasureResult(n);
  ZXobjRedraw(ZXwinArea(n, 0));
  ZXobjRedraw(ZXwinArea(n, 1));
  return 1;
}

int ZXmeasureIsOn(int n) {
  Slot* slot = Take(n);
  return slot ? slot->m.on : 0;
}

const ZXmeasure* ZXmeasureOf(int n) {
  Slot* slot = SlotOf(n);
  return slot ? &slot->m : nullptr;
}

int ZXmeasureHit(int n, int axis, int canvasWidth, int x) {
  Slot* slot = SlotOf(n);
  ZXdistWin* w = ZXwinFind(n);
  if (slot == nullptr || w == nullptr || !slot->m.on) return 0;
  const double l = ZXlabelWidth();
  const double c = canvasWidth - l;
  const int position = axis == 1 ? slot->m.axis1 : slot->m.axis2;
  // A one-sample view has its axes at the left edge of the curve area.
  const double at = w->width > 1 ? c * (position - w->first) / (w->width - 1) : 0.0;
  return std::fabs(at - (x - l)) < 0.01 * c ? 1 : 0;
}

void ZXmeasureDrag(int n, int axis, int canvasWidth, int x) {
  Slot* slot = SlotOf(n);
  ZXdistWin* w = ZXwinFind(n);
  const int l = ZXlabelWidth();
  if (slot == nullptr || w == nullptr || x < l || canvasWidth <= l) return;
  const int position = static_cast<int>(static_cast<long long>(x - l) * w->width / (canvasWidth - l) + w->first);
  int& target = axis == 1 ? slot->m.axis1 : slot->m.axis2;
  if (position == target) return;
  target = position;
  ZXmeasureResult(n);
  ZXwinRedraw(n);
}

int ZXmeasureResult(int n) {
  Slot* slot = SlotOf(n);
  int rate = 0;
  if (slot == nullptr || ZXsetGetRate(n, rate) != ZX_OK || rate == 0) return 1;
  float f = 0;
  ZXsetGetFrequency(n, f);
  const long long d = static_cast<long long>(slot->m.axis2) - slot->m.axis1;
  slot->m.timeMs = static_cast<int>(d * 1000 / rate);
  slot->m.angle = static_cast<int>(static_cast<double>(d) * f * 360 / rate);
  SetText(n, "StAngleVal", std::to_string(slot->m.angle) + "\xB0");
  SetText(n, "StTimeVal", std::to_string(slot->m.timeMs) + " ms");
  return 0;
}

void ZXmeasureRelease(int n) {
  if (Slot* s = SlotOf(n)) *s = Slot{};
}

void ZXmeasureReset() { S() = MeasureState{}; }
