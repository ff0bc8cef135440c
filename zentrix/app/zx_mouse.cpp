// Canvas events: mouse handling, the typed full-scale value and the
// deferred drop into a new row.
#include "zentrix/app/zx_mouse.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/text/numbers.h"
#include "zentrix/app/zx_draw.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

constexpr UINT kButtonDown = 513;
constexpr UINT kButtonUp = 514;
constexpr UINT kMove = 512;

struct MouseState {
  // The canvas of the current event.
  int window = 0;
  int digital = 0;
  int row = 0;
  // The row a drag started in.
  int sourceRow = 0;
  // A pending drop into a new row.
  int targetRow = 0;
  int above = 0;
  bool pending = false;
  // The window record as it was at the event (the dragged signal is its
  // selected one).
  ZXdistWin copy;
};

MouseState& S() {
  static MouseState state;
  return state;
}

void Cursor(LPCSTR which) { SetCursor(LoadCursorA(nullptr, which)); }

// Where the event lies in a row's canvas.
struct Place {
  int width = 0, height = 0, left = 0;
  int x = 0, y = 0;
  bool label = false;   // in the label area
  bool shrink = false;  // on the shrink grip (analogue rows)
  bool grow = false;    // on the grow grip
};

Place PlaceOf(const DM_Event& ev, const ZXchannelRow& row) {
  Place p;
  p.width = static_cast<int>(ZXkitGetInt(row.canvas, DM_Attr::realwidth));
  p.height = static_cast<int>(ZXkitGetInt(row.canvas, DM_Attr::realheight));
  p.left = ZXlabelWidth();
  p.x = ev.x;
  p.y = ev.y;
  p.label = p.x < p.left;
  if (p.label && !row.digital) {
    const int x = static_cast<int>(0.7 * p.left);
    const int y9 = static_cast<int>(0.9 * p.height);
    const int y1 = static_cast<int>(0.1 * p.height);
    p.shrink = x - 3 <= p.x && p.x <= x + 3 && y9 - 6 <= p.y && p.y <= y9;
    p.grow = !p.shrink && x - 4 <= p.x && p.x <= x + 4 && y1 <= p.y && p.y <= y1 + 6;
  }
  return p;
}

// Whether the signal's curve passes within a tenth of the height of the mouse.
bool SignalHit(int n, const ZXdistWin& w, const ZXdispSignal& sig, const Place& p) {
  if (!sig.visible || p.x <= p.left) return false;
  const int count = std::max(w.width / std::max(w.step, 1), 1);
  std::vector<int> values(static_cast<size_t>(count)), flags(static_cast<size_t>(count));
  int delivered = 0;
  const int rc = sig.digital ? ZXdigGetRaw(n, sig.channel, w.first, count, w.step, delivered, values.data(), flags.data())
                             : ZXanaGetRaw(n, sig.channel, w.first, count, w.step, delivered, values.data(), flags.data());
  if (rc != ZX_OK || delivered < 1) return false;
  const double dx = count > 1 ? static_cast<double>(p.width - p.left) / (count - 1) : 0.0;
  const double at = dx > 0 ? (p.x - p.left) / dx : 0.0;
  const int i = std::clamp(static_cast<int>(std::floor(at)), 0, delivered - 1);
  double curve = 0;
  if (sig.digital) {
    curve = values[static_cast<size_t>(i)] != 0 ? p.height / 4 : 3 * p.height / 4;
  } else {
    double range = 0;
    int raw = 0;
    ZXanaGetRange(n, sig.channel, range, raw);
    auto yOf = [&](int v) { return (1 - (raw != 0 ? v * sig.scale * 0.01 / raw : 0.0)) * 0.5 * p.height; };
    const int j = std::min(i + 1, delivered - 1);
    const double frac = j > i ? at - i : 0.0;
    curve = yOf(values[static_cast<size_t>(i)]) + frac * (yOf(values[static_cast<size_t>(j)]) - yOf(values[static_cast<size_t>(i)]));
  }
  return std::fabs(curve - p.y) <= 0.1 * p.height;
}

void ButtonDown(int n, ZXchannelRow& row, const Place& p) {
  MouseState& s = S();
  if (p.label && !row.digital && !p.shrink && !p.grow) {
    // Clicks in the label area walk back through the row's signals.
    if (row.signals.size() > 1) {
      const int before = row.signals.front();
      std::rotate(row.signals.rbegin(), row.signals.rbegin() + 1, row.signals.rend());
      ZXrowRotateToVisible(row);
      if (row.signals.front() != before) {
        ZXselect(n, 0, 0);
        ZXrowRedraw(row, true);
      }
    }
    return;
  }
  if (p.label && row.digital) return;
  for (int axis : {1, 2}) {
    if (ZXmeasureIsOn(n) && ZXmeasureHit(n, axis, p.width, p.x)) {
      ZXselect(n, 0, 0);
      Cursor(IDC_CROSS);
      ZXwinSetMouseMode(n, axis == 1 ? ZX_MOUSE_AXIS1 : ZX_MOUSE_AXIS2);
      return;
    }
  }
  const ZXdistWin* w = ZXwinFind(n);
  for (int number : std::vector<int>(row.signals)) {
    const ZXdispSignal* sig = ZXsigFind(n, row.digital, number);
    if (sig == nullptr || !SignalHit(n, *w, *sig, p)) continue;
    Cursor(IDC_SIZENS);
    ZXsigSetSelected(n, row.digital, number, 1);
    ZXwinSetMouseMode(n, row.digital ? ZX_MOUSE_DIGITAL : ZX_MOUSE_ANALOGUE);
    s.sourceRow = row.number;
    return;
  }
  ZXselect(n, 0, 0);
}

// A drop outside the label area; true when it ends the mouse work (mode 5).
bool Drop(int n, const ZXchannelRow& row, const Place& p) {
  MouseState& s = S();
  const int mode = s.copy.mouseMode;
  if (mode == ZX_MOUSE_AXIS1 || mode == ZX_MOUSE_AXIS2) {
    ZXmeasureDrag(n, mode == ZX_MOUSE_AXIS1 ? 1 : 2, p.width, p.x);
    return true;
  }
  const bool analogue = mode == ZX_MOUSE_ANALOGUE && !row.digital;
  const bool digital = mode == ZX_MOUSE_DIGITAL && row.digital;
  if ((!analogue && !digital) || row.number == s.sourceRow) return true;
  const double band = analogue ? 0.1 : 0.3;
  if (p.y < band * p.height || p.y > (1 - band) * p.height) {
    s.targetRow = row.number;
    s.above = p.y < band * p.height ? 1 : 0;
    s.pending = true;
    DM_QueueExtEvent(0, 4711);
    return false;
  }
  if (analogue) ZXsigSetRow(n, 0, s.copy.selSignal, row.number);
  return true;
}

void Move(int n, const DM_Event& ev, const ZXchannelRow& row, const Place& p) {
  MouseState& s = S();
  const int mode = s.copy.mouseMode;
  if (!ev.buttonState) {
    if (mode != ZX_MOUSE_IDLE) {
      ZXwinSetMouseMode(n, ZX_MOUSE_IDLE);
      Cursor(IDC_ARROW);
    }
    return;
  }
  if (mode == ZX_MOUSE_AXIS1 || mode == ZX_MOUSE_AXIS2) {
    Cursor(IDC_CROSS);
    ZXmeasureDrag(n, mode == ZX_MOUSE_AXIS1 ? 1 : 2, p.width, p.x);
    return;
  }
  const bool analogue = mode == ZX_MOUSE_ANALOGUE && !row.digital;
  const bool digital = mode == ZX_MOUSE_DIGITAL && row.digital;
  if (!analogue && !digital) return;
  const double band = analogue ? 0.1 : 0.3;
  const bool middle = band * p.height <= p.y && p.y <= (1 - band) * p.height;
  Cursor(middle || row.number == s.sourceRow ? IDC_SIZENS : IDC_SIZEWE);
}

void GripUp(int n, ZXchannelRow& row, const Place& p) {
  if (!p.shrink && !p.grow) return;
  long long height = ZXkitGetInt(row.canvas, DM_Attr::height);
  if (p.shrink && height > ZX_ROW_LOWEST) --height;
  else if (p.grow && height < ZX_ROW_HIGHEST) ++height;
  else return;
  ZXkitSetInt(row.canvas, DM_Attr::height, height);
  ZXrowLayout(n, 0);
}

}  // namespace

long ChannelEvent(const DM_Event* event) {
  if (event == nullptr) return 0;
  if (event->type == DM_EV_PAINT) return ZXpaintEvent(*event);
  ZXchannelRow* row = ZXrowOfObject(event->object);
  if (row == nullptr || row->canvas != event->object) return 0;  // time scale, zoom bar: painted only
  const int n = row->window;
  const ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 0;
  ZXlabelWidthFixFrom(n, row->canvas);
  MouseState& s = S();
  s.window = n;
  s.digital = row->digital;
  s.row = row->number;
  s.copy = *w;
  const Place p = PlaceOf(*event, *row);
  switch (event->message) {
    case kButtonDown: ButtonDown(n, *row, p); break;
    case kButtonUp:
      if (p.label) {
        if (!row->digital) GripUp(n, *row, p);
      } else if (Drop(n, *row, p)) {
        ZXwinSetMouseMode(n, ZX_MOUSE_IDLE);
        Cursor(IDC_CROSS);
      }
      break;
    case kMove:
      if (!p.label) Move(n, *event, *row, p);
      break;
    default: break;
  }
  return 0;
}

long EdittextEvent(const DM_Event* event) {
  if (event == nullptr || !(event->flags & DM_EF_COMMIT)) return 1;
  ZXchannelRow* row = ZXrowOfObject(event->object);
  if (row == nullptr || row->digital || row->edit != event->object || row->signals.empty()) return 1;
  const ZXdispSignal* sig = ZXsigFind(row->window, 0, row->signals.front());
  if (sig == nullptr) return 1;
  std::string text = ZXkitGetText(row->edit, DM_Attr::content);
  // A decimal comma would end the number read ("1,5" read as 1): the
  // person is told, the full scale in force stays and the field keeps
  // what was typed.
  if (text.find(',') != std::string::npos) {
    ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrFullScaleComma"), {text}), 1);
    return 1;
  }
  double offset = 0;
  ZXanaChan* chan = nullptr;
  if (ZXanaFind(row->window, sig->channel, chan) == ZX_OK && chan != nullptr) offset = chan->offset;
  const double x = tqv::text::AtoF(text) - offset;
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '-' || c == '.'; }), text.end());
  ZXsigTypedScale(row->window, sig->number, x, static_cast<int>(text.size()));
  // The field shows the full scale in force again: the one typed, or the
  // one before when the text gave none (0, no number).
  row->fieldText.clear();
  ZXrowRedraw(*row, true);
  return 1;
}

long ZXQueueExtEvent() {
  MouseState& s = S();
  if (!s.pending) return 0;
  s.pending = false;
  const int n = s.window, digital = s.digital;
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 0;
  std::vector<int>& rows = digital ? w->digRows : w->anaRows;
  if (static_cast<int>(rows.size()) >= (digital ? ZX_MAX_DIG_ROWS : ZX_MAX_ANA_ROWS)) {
    ZXmsgBox("StOpMessage", "StErrAddChannel", 1);
    return 0;
  }
  const int number = rows.empty() ? 1 : *std::max_element(rows.begin(), rows.end()) + 1;
  if (ZXrowCreate(n, digital, number, 0, digital ? ZX_NEW_DIG_ROW_HEIGHT : ZX_NEW_ANA_ROW_HEIGHT) == nullptr) {
    ZXwinFree(n);
    return 0;
  }
  // The new row stands directly above or below the row it was dropped on.
  rows.pop_back();
  auto at = std::find(rows.begin(), rows.end(), s.targetRow);
  if (at != rows.end() && !s.above) ++at;
  rows.insert(at, number);
  ZXsigSetRow(n, digital, s.copy.selSignal, number);
  ZXrowLayout(n, digital);
  ZXwinSetMouseMode(n, ZX_MOUSE_IDLE);
  Cursor(IDC_CROSS);
  return 1;
}

void ZXmouseReset() { S() = MouseState{}; }
