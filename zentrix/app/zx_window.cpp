// Disturbance windows: the window, row and signal tables, filling, layout,
// freeing and redrawing.
#include "zentrix/app/zx_window.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/shown_text.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"
#include "zentrix/records/zx_types.h"

namespace {

struct WindowSlot {
  int number = 0;
  int inUse = 0;
  ZXdistWin win;
};

// A hidden canvas (and value field) kept for the next row of its area.
struct SpareRow {
  DM_ID canvas = 0;
  DM_ID edit = 0;
};

struct WindowState {
  std::array<WindowSlot, ZX_WIN_COUNT> slots;
  std::vector<ZXchannelRow> anaRows = std::vector<ZXchannelRow>(ZX_ANA_TABLE);
  std::vector<ZXchannelRow> digRows = std::vector<ZXchannelRow>(ZX_DIG_TABLE);
  std::vector<ZXdispSignal> anaSignals = std::vector<ZXdispSignal>(ZX_ANA_TABLE);
  std::vector<ZXdispSignal> digSignals = std::vector<ZXdispSignal>(ZX_DIG_TABLE);
  int labelWidth = -1;
  // Spare canvases per window (1..3) and area.
  std::vector<SpareRow> spares[ZX_WIN_COUNT + 1][2];
};

WindowState& S() {
  static WindowState state;
  return state;
}

ZXwinHooks& Hooks() {
  static ZXwinHooks hooks;
  return hooks;
}

std::vector<ZXchannelRow>& RowTable(int digital) { return digital ? S().digRows : S().anaRows; }
std::vector<ZXdispSignal>& SignalTable(int digital) { return digital ? S().digSignals : S().anaSignals; }

std::array<ZXcolour, ZX_COLOURS> MakeColours() {
  return {{{"StBlack", "BLACK", "", RGB(0, 0, 0)},
           {"StBlue", "BLUE", "", RGB(0, 0, 255)},
           {"StBrown", "BROWN", "", RGB(128, 64, 0)},
           {"StCyan", "CYAN", "", RGB(0, 255, 255)},
           {"StDarkblue", "DARKBLUE", "", RGB(0, 0, 128)},
           {"StDarkcyan", "DARKCYAN", "", RGB(0, 128, 128)},
           {"StDarkgreen", "DARKGREEN", "", RGB(0, 128, 0)},
           {"StDarkgrey", "DARKGREY", "", RGB(128, 128, 128)},
           {"StDarkpink", "DARKPINK", "", RGB(128, 0, 128)},
           {"StDarkred", "DARKRED", "", RGB(128, 0, 0)},
           {"StGreen", "GREEN", "", RGB(0, 255, 0)},
           {"StPink", "PINK", "", RGB(255, 0, 255)},
           {"StRed", "RED", "", RGB(255, 0, 0)},
           {"StWhite", "WHITE", "", RGB(255, 255, 255)},
           {"StYellow", "YELLOW", "", RGB(255, 255, 0)}}};
}

constexpr const char* kHandleTexts[ZX_HANDLES] = {"StSolid", "StDash", "StDot", "StDashDot", "StDashDotDot"};

long long UserData(int n, int digital, int row) {
  return static_cast<long long>(n) * 65536 + (digital ? static_cast<long long>(row) * 100 : row);
}

bool IsRowCanvas(DM_ID object) { return ZXrowOfObject(object) != nullptr; }

void InvalidateObject(DM_ID object, bool withLabel) {
  DM_ToolkitData data;
  if (!DM_GetToolkitData(object, DM_ToolkitItem::Window, &data) || data.hwnd == nullptr) return;
  if (IsRowCanvas(object)) {
    if (!ZXkitGetBool(object, DM_Attr::visible)) return;
    RECT r;
    r.left = withLabel || !ZXlabelWidthKnown() ? 0 : ZXlabelWidth();
    r.top = 0;
    r.right = static_cast<LONG>(ZXkitGetInt(object, DM_Attr::realwidth));
    r.bottom = static_cast<LONG>(ZXkitGetInt(object, DM_Attr::realheight));
    InvalidateRect(data.hwnd, &r, TRUE);
    return;
  }
  InvalidateRect(data.hwnd, nullptr, TRUE);
}

// The spare whose canvas comes first among the area's children. Rows that
// take spares in turn so lie in the order of rows made anew: the row below
// over the last line of the row above, the first row's value field the
// first the keyboard reaches, whatever order the spares were freed in.
size_t EarliestSpare(DM_ID group, const std::vector<SpareRow>& spares) {
  const int count = static_cast<int>(ZXkitGetInt(group, DM_Attr::childcount));
  for (int i = 1; i <= count; ++i) {
    DM_Value child;
    if (!DM_GetValue(group, DM_Attr::child, i, &child)) continue;
    for (size_t k = 0; k < spares.size(); ++k)
      if (spares[k].canvas == child.AsObject()) return k;
  }
  return 0;
}

// Takes a spare canvas of the area or makes a new one from the dialog's model.
bool MakeRowObjects(int n, int digital, DM_ID& canvas, DM_ID& edit) {
  auto& spares = S().spares[n][digital ? 1 : 0];
  DM_ID group = ZXwinArea(n, digital);
  if (!spares.empty()) {
    const size_t k = EarliestSpare(group, spares);
    canvas = spares[k].canvas;
    edit = spares[k].edit;
    spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(k));
    return true;
  }
  canvas = group ? DM_CreateObject(DM_PathToID(0, digital ? "MoDigRow" : "MoAnaRow"), group) : 0;
  if (canvas == 0) {
    ZXmsgBox("StOpMessage", "StErrCreateCanvas", 1);
    return false;
  }
  edit = 0;
  if (!digital) {
    edit = DM_CreateObject(DM_PathToID(0, "MoRowValue"), group);
    if (edit == 0) {
      ZXkitSetBool(canvas, DM_Attr::visible, false);
      S().spares[n][0].push_back({canvas, 0});
      ZXmsgBox("StOpMessage", "StErrCreateEdittext", 1);
      return false;
    }
  }
  return true;
}

ZXchannelRow* FreeRowEntry(int digital) {
  for (ZXchannelRow& r : RowTable(digital))
    if (!r.inUse) return &r;
  return nullptr;
}

void RemoveValue(std::vector<int>& list, int value) { list.erase(std::remove(list.begin(), list.end(), value), list.end()); }

}  // namespace

std::string ZXtriggerText(int n) {
  ZXtime trig;
  if (ZXsetGetTrigger(n, trig) != ZX_OK) return {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  ZXtimeSplit(trig, year, month, day, hour, minute, second, ms);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d %s %d  %02d:%02d:%02d.%03d", day,
                ZXtext("StMon" + std::to_string(month + 1)).c_str(), year + 1900, hour, minute, second, ms);
  return buf;
}

std::string ZXplaceAndTimeText(int n, size_t cut) {
  std::string station, object;
  ZXsetGetStation(n, station);
  ZXsetGetObject(n, object);
  // Cut to characters as shown; each name shows in its own letters
  // whatever the other's are.
  station = ZXstrCutShown(station, cut);
  object = ZXstrCutShown(object, cut);
  if (object.empty())
    return tqv::text::JoinShown({ZXtext("StStation"), ": ", station, "   ", ZXtriggerText(n)});
  return tqv::text::JoinShown(
      {ZXtext("StStation"), ": ", station, "  ", ZXtext("StObject"), ": ", object, "   ", ZXtriggerText(n)});
}

std::array<ZXcolour, ZX_COLOURS>& ZXcolourTable() {
  static std::array<ZXcolour, ZX_COLOURS> table = MakeColours();
  return table;
}

COLORREF ZXdialogColour(const char* colourObject) {
  DM_ToolkitData data;
  DM_ID id = DM_PathToID(0, colourObject);
  if (id == 0 || !DM_GetToolkitData(id, DM_ToolkitItem::Color, &data)) return RGB(0, 0, 0);
  return data.color;
}

void ZXcolourLoad() {
  for (ZXcolour& c : ZXcolourTable()) {
    c.displayName = ZXtext(c.textObject);
    DM_ToolkitData data;
    DM_ID id = DM_PathToID(0, c.colourObject);
    if (id != 0 && DM_GetToolkitData(id, DM_ToolkitItem::Color, &data)) c.rgb = data.color;
  }
}

int ZXcolourFind(std::string_view colourObject) {
  auto& table = ZXcolourTable();
  for (int i = 0; i < ZX_COLOURS; ++i)
    if (colourObject == table[i].colourObject) return i;
  return -1;
}

const char* ZXhandleTextObject(int handle) {
  return handle >= 0 && handle < ZX_HANDLES ? kHandleTexts[handle] : nullptr;
}

int ZXlabelWidth() { return std::max(0, S().labelWidth); }
bool ZXlabelWidthKnown() { return S().labelWidth >= 0; }
void ZXlabelWidthFix(int pixels) {
  if (S().labelWidth < 0) S().labelWidth = std::max(0, pixels);
}

void ZXlabelWidthFixFrom(int n, DM_ID rowCanvas) {
  if (ZXlabelWidthKnown()) return;
  ZXlabelWidthFix(static_cast<int>(ZXkitGetInt(rowCanvas, DM_Attr::realwidth) -
                                   ZXkitGetInt(ZXwinObject(n, ".GrTimeScale.CaTimeScale"), DM_Attr::realwidth)));
}

DM_ID ZXwinObject(int n, std::string_view sub) {
  return DM_PathToID(0, "WiDist" + std::to_string(n) + std::string(sub));
}

DM_ID ZXwinArea(int n, int digital) { return ZXwinObject(n, digital ? ".GrDigWin" : ".GrAnaWin"); }

ZXdistWin* ZXwinFind(int n) {
  for (WindowSlot& s : S().slots)
    if (s.inUse && s.number == n) return &s.win;
  return nullptr;
}

ZXdistWin* ZXwinTake(int n) {
  WindowSlot* slot = nullptr;
  for (WindowSlot& s : S().slots) {
    if (!s.inUse) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) {
    ZXmsgBox("StOpMessage", "StErrOpenDistWin", 1);
    return nullptr;
  }
  slot->number = n;
  slot->inUse = 1;
  slot->win = ZXdistWin{};
  return &slot->win;
}

void ZXwinFree(int n) {
  WindowSlot* slot = nullptr;
  for (WindowSlot& s : S().slots)
    if (s.inUse && s.number == n) slot = &s;
  if (slot == nullptr) return;
  if (Hooks().freeing) Hooks().freeing(n);
  for (int digital = 0; digital < 2; ++digital) {
    for (ZXdispSignal& sig : SignalTable(digital))
      if (sig.inUse && sig.window == n) sig = ZXdispSignal{};
    std::vector<int> rows = digital ? slot->win.digRows : slot->win.anaRows;
    for (int number : rows) {
      ZXchannelRow* row = ZXrowFind(n, digital, number);
      if (row == nullptr) continue;
      ZXobjRedraw(row->canvas);
      ZXrowShow(*row, false);
      ZXkitSetInt(row->canvas, DM_Attr::userdata, 0);
      S().spares[n][digital].push_back({row->canvas, row->edit});
      *row = ZXchannelRow{};
    }
    if (DM_ID group = ZXwinArea(n, digital)) ZXkitSetInt(group, DM_Attr::vheight, ZXkitGetInt(group, DM_Attr::height));
  }
  *slot = WindowSlot{};
}

void ZXobjRedraw(DM_ID object, bool withLabel) {
  if (object == 0) return;
  switch (static_cast<int>(ZXkitGetInt(object, DM_Attr::objclass))) {
    case DM_CL_WINDOW:
    case DM_CL_GROUP: {
      int count = static_cast<int>(ZXkitGetInt(object, DM_Attr::childcount));
      for (int i = 1; i <= count; ++i) {
        DM_Value child;
        if (DM_GetValue(object, DM_Attr::child, i, &child)) ZXobjRedraw(child.AsObject(), withLabel);
      }
      return;
    }
    case DM_CL_CANVAS: InvalidateObject(object, withLabel); return;
    default: return;
  }
}

void ZXwinRedraw(int n) { ZXobjRedraw(ZXwinObject(n), true); }

ZXchannelRow* ZXrowFind(int n, int digital, int row) {
  for (ZXchannelRow& r : RowTable(digital))
    if (r.inUse && r.window == n && r.number == row) return &r;
  return nullptr;
}

ZXchannelRow* ZXrowOfObject(DM_ID object) {
  if (object == 0) return nullptr;
  for (int digital = 0; digital < 2; ++digital)
    for (ZXchannelRow& r : RowTable(digital))
      if (r.inUse && (r.canvas == object || r.edit == object)) return &r;
  return nullptr;
}

ZXchannelRow* ZXrowCreate(int n, int digital, int row, int top, int height) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return nullptr;
  ZXchannelRow* entry = FreeRowEntry(digital);
  if (entry == nullptr) {
    ZXmsgBox("StOpMessage", "StErrOpenChannel", 1);
    return nullptr;
  }
  DM_ID canvas = 0, edit = 0;
  if (!MakeRowObjects(n, digital, canvas, edit)) return nullptr;
  ZXkitSetInt(canvas, DM_Attr::userdata, UserData(n, digital, row));
  ZXkitSetInt(canvas, DM_Attr::ytop, top);
  ZXkitSetInt(canvas, DM_Attr::height, height);
  ZXkitSetBool(canvas, DM_Attr::visible, true);
  ZXkitSetBool(canvas, DM_Attr::sensitive, true);
  if (edit != 0) {
    ZXkitSetInt(edit, DM_Attr::xleft, 0);
    ZXkitSetInt(edit, DM_Attr::ytop, top + height / 4);
    ZXkitSetInt(edit, DM_Attr::maxchars, 5);
    ZXkitSetInt(edit, DM_Attr::width, 7);
    ZXkitSetText(edit, DM_Attr::content, "");
    DM_SetValue(edit, DM_Attr::font, 0, DM_Value::Str("FoZentrix"));
    ZXkitSetBool(edit, DM_Attr::visible, true);
    ZXkitSetBool(edit, DM_Attr::sensitive, true);
  }
  *entry = ZXchannelRow{};
  entry->window = n;
  entry->number = row;
  entry->digital = digital;
  entry->canvas = canvas;
  entry->edit = edit;
  entry->inUse = 1;
  (digital ? w->digRows : w->anaRows).push_back(row);
  return entry;
}

void ZXrowDelete(int n, int digital, int number) {
  ZXchannelRow* row = ZXrowFind(n, digital, number);
  if (row == nullptr) return;
  ZXobjRedraw(row->canvas);
  ZXrowShow(*row, false);
  ZXkitSetInt(row->canvas, DM_Attr::userdata, 0);
  if (ZXdistWin* w = ZXwinFind(n)) RemoveValue(digital ? w->digRows : w->anaRows, number);
  S().spares[n][digital ? 1 : 0].push_back({row->canvas, row->edit});
  *row = ZXchannelRow{};
  ZXrowLayout(n, digital);
}

int ZXrowVisibleCount(const ZXchannelRow& row) {
  int count = 0;
  for (int s : row.signals) {
    const ZXdispSignal* sig = ZXsigFind(row.window, row.digital, s);
    if (sig && sig->visible) ++count;
  }
  return count;
}

void ZXrowShow(ZXchannelRow& row, bool show) {
  for (DM_ID id : {row.canvas, row.edit}) {
    if (id == 0) continue;
    ZXkitSetBool(id, DM_Attr::visible, show);
    ZXkitSetBool(id, DM_Attr::sensitive, show);
  }
}

void ZXrowRedraw(const ZXchannelRow& row, bool withLabel) { ZXobjRedraw(row.canvas, withLabel); }

void ZXrowLayout(int n, int digital, bool opening) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return;
  int top = -1;
  for (ZXchannelRow* row : ZXwinRows(n, digital)) {
    if (ZXrowVisibleCount(*row) == 0) {
      if (opening) ZXrowShow(*row, false);
      continue;
    }
    int height = static_cast<int>(ZXkitGetInt(row->canvas, DM_Attr::height));
    if (ZXkitGetInt(row->canvas, DM_Attr::ytop) != top) ZXkitSetInt(row->canvas, DM_Attr::ytop, top);
    if (row->edit != 0 && ZXkitGetInt(row->edit, DM_Attr::ytop) != top + height / 4)
      ZXkitSetInt(row->edit, DM_Attr::ytop, top + height / 4);
    top += height - 1;
  }
  DM_ID group = ZXwinArea(n, digital);
  long long height = ZXkitGetInt(group, DM_Attr::height);
  // A shorter layout gives the scroll room back.
  ZXkitSetInt(group, DM_Attr::vheight, top + 2 > height ? top + 2 : height);
}

std::vector<ZXchannelRow*> ZXwinRows(int n, int digital) {
  std::vector<ZXchannelRow*> out;
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return out;
  for (int number : digital ? w->digRows : w->anaRows)
    if (ZXchannelRow* r = ZXrowFind(n, digital, number)) out.push_back(r);
  return out;
}

ZXdispSignal* ZXsigFind(int n, int digital, int signal) {
  for (ZXdispSignal& s : SignalTable(digital))
    if (s.inUse && s.window == n && s.number == signal) return &s;
  return nullptr;
}

ZXdispSignal* ZXsigNew(int n, int digital, int signal) {
  for (ZXdispSignal& s : SignalTable(digital)) {
    if (s.inUse) continue;
    s = ZXdispSignal{};
    s.inUse = 1;
    s.window = n;
    s.number = signal;
    s.digital = digital;
    return &s;
  }
  ZXmsgBox("StOpMessage", "StErrOpenDispSignal", 1);
  return nullptr;
}

void ZXselect(int n, int signal, int digital) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return;
  if (w->selSignal != 0 && (w->selSignal != signal || w->selDigital != digital)) {
    if (ZXdispSignal* old = ZXsigFind(n, w->selDigital, w->selSignal)) {
      old->selected = 0;
      if (ZXchannelRow* row = ZXrowFind(n, w->selDigital, old->row)) ZXrowRedraw(*row);
    }
  }
  w->selSignal = signal;
  w->selDigital = signal != 0 ? digital : 0;
  DM_ExecRule(DM_PathToID(0, signal != 0 ? "RuMnEditActivate" : "RuMnEditInit"), DM_PathToID(0, "WiZentrix"));
  if (Hooks().selected) Hooks().selected(n);
}

void ZXwinSetHooks(const ZXwinHooks& hooks) { Hooks() = hooks; }

void ZXwinSetMouseMode(int n, int mode) {
  if (ZXdistWin* w = ZXwinFind(n)) w->mouseMode = mode;
}

void ZXwinSetModified(int n, int value) {
  if (ZXdistWin* w = ZXwinFind(n)) w->modified = value;
}

long DistWinResize(int n, int direction) {
  DM_ID ana = ZXwinArea(n, 0), dig = ZXwinArea(n, 1);
  if (ana == 0 || dig == 0) return 0;
  long long a = ZXkitGetInt(ana, DM_Attr::height);
  long long t = ZXkitGetInt(ana, DM_Attr::ytop);
  long long d = ZXkitGetInt(dig, DM_Attr::height);
  if (direction != 0) {
    if (d <= 1) return 0;
    if (d > 3) {
      d -= 2;
      a += 2;
    } else {
      d -= 1;
      a += 1;
    }
  } else {
    if (a <= 1 || t < -1) return 0;
    a -= 1;
    d += 1;
  }
  ZXkitSetInt(ana, DM_Attr::height, a);
  ZXkitSetInt(dig, DM_Attr::height, d);
  ZXkitSetInt(dig, DM_Attr::ytop, t + a - 1);
  ZXrowLayout(n, 0);
  ZXrowLayout(n, 1);
  return 0;
}

long DistWinFitAreas(int n) {
  ZXrowLayout(n, 0);
  ZXrowLayout(n, 1);
  return 0;
}

void ZXwinReset() {
  WindowState& s = S();
  s.slots = {};
  for (auto& r : s.anaRows) r = ZXchannelRow{};
  for (auto& r : s.digRows) r = ZXchannelRow{};
  for (auto& g : s.anaSignals) g = ZXdispSignal{};
  for (auto& g : s.digSignals) g = ZXdispSignal{};
  s.labelWidth = -1;
  for (auto& perWindow : s.spares)
    for (auto& area : perWindow) area.clear();
}
