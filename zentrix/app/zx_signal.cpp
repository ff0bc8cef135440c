// Signal attributes, undo, list boxes, equal scaling and the grid switch.
#include "zentrix/app/zx_signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace {

// Width to which LbHiddenFill cuts each hidden signal's name before it goes into the list box.
constexpr size_t kHiddenName = 18;

// One line of the hidden-signal list: digital is 1 for a digital signal and 0 for an analogue one,
// and signal is its number, so LbHiddenSetVisible can map a 1-based list item back to the signal.
struct HiddenEntry {
  int digital = 0;
  int signal = 0;
  std::string name;
};

struct SignalState {
  std::vector<HiddenEntry> hidden;  // the last LbHiddenFill, at most 450
};

// Function-local static, created on first use; ZXsignalReset replaces it with a fresh state.
SignalState& S() {
  static SignalState state;
  return state;
}

// The signal's old value becomes its undo value; the window's slot names it.
void RecordUndo(ZXdispSignal& sig, int kind, double number, const std::string& text = {}) {
  // The undo fields are set before the window is looked up, so a missing window still leaves them
  // on the signal, but without the window mark DistWinUndo cannot reach them.
  sig.undoValid = 1;
  sig.undoKind = kind;
  sig.undoNumber = number;
  sig.undoText = text;
  ZXdistWin* w = ZXwinFind(sig.window);
  if (w == nullptr) {
    ZXmsgBox("StOpMessage", "StErrOpenLastDo", 1);
    return;
  }
  // The window holds a single mark, so each tracked change replaces the one before; DistWinUndo
  // reads the signal's area and number from it.
  w->undo = ZXundoMark{1, sig.digital, sig.number};
}

void RedrawRowOf(const ZXdispSignal& sig) {
  if (ZXchannelRow* row = ZXrowFind(sig.window, sig.digital, sig.row)) ZXrowRedraw(*row, true);
}

// Returns the window only when it has a selection (selSignal non-zero) and that signal is found;
// sig is null on every failure, so callers may test either result.
ZXdistWin* WindowWithSelection(int n, ZXdispSignal*& sig) {
  sig = nullptr;
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr || w->selSignal == 0) return nullptr;
  sig = ZXsigFind(n, w->selDigital, w->selSignal);
  return sig ? w : nullptr;
}

// Sets one of the signal's whole-number attributes that undo and the window's
// template keep track of; the same value again changes nothing.
int SetTracked(int n, ZXdispSignal& sig, int ZXdispSignal::*attribute, int undoKind, int value) {
  // The pointer to member lets colour and handle share one path: the old value goes to undo before
  // it is overwritten, then the template is marked changed and the row redrawn; the result is
  // always 0.
  if (sig.*attribute == value) return 0;
  RecordUndo(sig, undoKind, sig.*attribute);
  ZXtmplSetChanged(n, 1);
  sig.*attribute = value;
  RedrawRowOf(sig);
  return 0;
}

// A signal that cannot be found counts as hidden.
bool IsVisible(const ZXchannelRow& row, int signal) {
  const ZXdispSignal* s = ZXsigFind(row.window, row.digital, signal);
  return s != nullptr && s->visible;
}

}  // namespace

bool ZXrowRotateToVisible(ZXchannelRow& row) {
  if (row.signals.empty()) return false;
  const int before = row.signals.front();
  // The bound of one rotation per entry ends the loop when no signal is visible, with the list
  // back in its first order, so false is returned; example: {3,5,7} with only 7 visible becomes
  // {7,3,5} after one rotation and true is returned.
  for (size_t i = 0; i < row.signals.size() && !IsVisible(row, row.signals.front()); ++i)
    std::rotate(row.signals.rbegin(), row.signals.rbegin() + 1, row.signals.rend());
  return row.signals.front() != before;
}

bool ZXrowBringToFront(ZXchannelRow& row, int signal) {
  auto it = std::find(row.signals.begin(), row.signals.end(), signal);
  // Absent or already first gives false; otherwise the loop always ends because the signal is in
  // the list; example: bringing 6 forward in {2,4,6,8} gives {8,2,4,6}, then {6,8,2,4}.
  if (it == row.signals.end() || it == row.signals.begin()) return false;
  // Rotating the last entry to the front until the signal is first keeps
  // the others' cyclic order.
  while (row.signals.front() != signal) std::rotate(row.signals.rbegin(), row.signals.rbegin() + 1, row.signals.rend());
  return true;
}

int ZXsigSetColour(int n, int digital, int signal, int colour) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  // The colour is clamped before the comparison, so -1 becomes 0 and a clamped value equal to the
  // current colour changes nothing.
  return SetTracked(n, *sig, &ZXdispSignal::colour, ZX_UNDO_COLOUR, std::clamp(colour, 0, ZX_COLOURS - 1));
}

int ZXsigSetVisible(int n, int digital, int signal, int visible) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  // Any non-zero flag is stored as 1, so the comparison with the stored flag works for every
  // input.
  visible = visible ? 1 : 0;
  if (sig->visible == visible) return 0;
  ZXchannelRow* row = ZXrowFind(n, digital, sig->row);
  // The number of visible signals before the change (0 when the row is missing) decides below
  // whether the row must be shown, hidden or only redrawn.
  const int before = row ? ZXrowVisibleCount(*row) : 0;
  RecordUndo(*sig, ZX_UNDO_VISIBLE, sig->visible);
  ZXtmplSetChanged(n, 1);
  sig->visible = visible;
  ZXdistWin* w = ZXwinFind(n);
  if (row != nullptr) {
    if (!visible) {
      // Hiding the front signal rotates the next visible one to the front; when the front changed
      // and the row holds other signals, the selection is cleared and the row redrawn.
      if (!row->signals.empty() && row->signals.front() == signal && ZXrowRotateToVisible(*row) &&
          row->signals.size() > 1) {
        ZXselect(n, 0, 0);
        ZXrowRedraw(*row, true);
      }
      // Hiding the window's selected signal also clears the selection.
      if (w && w->selSignal == signal && w->selDigital == digital) ZXselect(n, 0, 0);
    } else if (ZXrowBringToFront(*row, signal) && row->signals.size() > 1) {
      ZXrowRedraw(*row, true);
    }
    // Example: a row with one visible signal whose signal is hidden has before 1, so the row is
    // hidden and the area laid out again; showing a signal in a row with none visible shows the
    // row, lays out and redraws.
    if (before > 1 || (before == 1 && visible)) {
      ZXrowRedraw(*row, true);
    } else if (before == 1 && !visible) {
      ZXrowShow(*row, false);
      ZXrowLayout(n, digital);
    } else if (before == 0 && visible) {
      ZXrowShow(*row, true);
      ZXrowLayout(n, digital);
      ZXrowRedraw(*row, true);
    }
  }
  return 0;
}

int ZXsigSetName(int n, int digital, int signal, std::string_view name) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  // The name is cut to 20 shown characters before the comparison, so a longer name that cuts to
  // the current one changes nothing; undo keeps the old name as text with number 0.
  std::string text = ZXstrCutShown(name, 20);
  if (sig->name == text) return 0;
  RecordUndo(*sig, ZX_UNDO_NAME, 0, sig->name);
  sig->name = text;
  RedrawRowOf(*sig);
  return 0;
}

int ZXsigSetHandle(int n, int digital, int signal, int handle) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  return SetTracked(n, *sig, &ZXdispSignal::handle, ZX_UNDO_HANDLE, handle);
}

int ZXsigSetScale(int n, int digital, int signal, double scale) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  if (sig->scale == scale) return 0;
  // Undo keeps only the whole part of the old scale (non-finite becomes 0), so undoing from an old
  // scale of 87.6 sets 87.
  RecordUndo(*sig, ZX_UNDO_SCALE, std::isfinite(sig->scale) ? std::trunc(sig->scale) : 0.0);
  sig->scale = scale;
  sig->rescale = 1;
  RedrawRowOf(*sig);
  return 0;
}

int ZXsigSetChannel(int n, int digital, int signal, int channel) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  // No undo and no template change is recorded for a channel.
  if (sig->channel == channel) return 0;
  sig->channel = channel;
  sig->rescale = 1;
  RedrawRowOf(*sig);
  return 0;
}

int ZXsigSetRow(int n, int digital, int signal, int row) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  if (sig->row == row) return 0;
  ZXchannelRow* target = ZXrowFind(n, digital, row);
  // The target row must exist before anything is changed; otherwise 1 is returned and the signal
  // stays where it was.
  if (target == nullptr) return 1;
  if (ZXchannelRow* old = ZXrowFind(n, digital, sig->row)) {
    // Every occurrence of the signal leaves the old row; an emptied row is deleted, otherwise a
    // visible signal is rotated to its front and the row is hidden when none stays visible.
    old->signals.erase(std::remove(old->signals.begin(), old->signals.end(), signal), old->signals.end());
    if (old->signals.empty()) {
      ZXrowDelete(n, digital, sig->row);
    } else {
      ZXrowRotateToVisible(*old);
      if (ZXrowVisibleCount(*old) == 0) {
        ZXrowShow(*old, false);
        ZXrowLayout(n, digital);
      }
      ZXrowRedraw(*old, true);
    }
  }
  // Fetched again, so the pointer used below is taken after the old row was changed or deleted.
  target = ZXrowFind(n, digital, row);
  // Counted before the signal joins; the signal is appended only when absent, and a visible one
  // then goes to the front, with a row that had no visible signal shown and laid out.
  const int before = ZXrowVisibleCount(*target);
  sig->row = row;
  ZXtmplSetChanged(n, 1);
  if (std::find(target->signals.begin(), target->signals.end(), signal) == target->signals.end())
    target->signals.push_back(signal);
  if (sig->visible) {
    ZXrowBringToFront(*target, signal);
    if (before == 0) {
      ZXrowShow(*target, true);
      ZXrowLayout(n, digital);
    }
  }
  ZXrowRedraw(*target, true);
  return 0;
}

int ZXsigSetSelected(int n, int digital, int signal, int on) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr) return 1;
  on = on ? 1 : 0;
  // Only selecting calls ZXselect and brings the signal forward; deselecting just clears the flag
  // and redraws.
  if (on) {
    ZXselect(n, signal, digital);
    if (ZXchannelRow* row = ZXrowFind(n, digital, sig->row)) {
      if (ZXrowBringToFront(*row, signal)) ZXrowRedraw(*row, true);
    }
  }
  if (sig->selected != on) {
    sig->selected = on;
    RedrawRowOf(*sig);
  }
  return 0;
}

int ZXundoApply(int n, int digital, int signal) {
  ZXdispSignal* sig = ZXsigFind(n, digital, signal);
  if (sig == nullptr || !sig->undoValid) return 1;
  // Copied first because the setter called below records its own undo over these fields, so an
  // undo records the reverse change and a second undo redoes it; an unknown kind gives 1.
  const double number = sig->undoNumber;
  const std::string text = sig->undoText;
  switch (sig->undoKind) {
    case ZX_UNDO_COLOUR: return ZXsigSetColour(n, digital, signal, static_cast<int>(number));
    case ZX_UNDO_VISIBLE: return ZXsigSetVisible(n, digital, signal, static_cast<int>(number));
    case ZX_UNDO_NAME: return ZXsigSetName(n, digital, signal, text);
    case ZX_UNDO_HANDLE: return ZXsigSetHandle(n, digital, signal, static_cast<int>(number));
    case ZX_UNDO_SCALE: return ZXsigSetScale(n, digital, signal, number);
    default: return 1;
  }
}

void ZXsigTypedScale(int n, int signal, double x, int k) {
  ZXdispSignal* sig = ZXsigFind(n, 0, signal);
  // Only analogue signals (area 0) are found; a zero or non-finite value, or a failed range
  // lookup, leaves the scale as it is, and no undo is recorded.
  if (sig == nullptr || x == 0 || !std::isfinite(x)) return;
  double range = 0;
  int raw = 0;
  if (ZXanaGetRange(n, sig->channel, range, raw) != 0) return;
  // Example: a range of 10 and x = 2 give 10 * 100 / 4 = 250; x = 5 gives 100.
  sig->scale = range * 100 / (2 * x);
  sig->digits = k;
  sig->rescale = 1;
  RedrawRowOf(*sig);
}

void ZXwinEqualScale(int n, int on) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return;
  struct Item {
    int signal;
    std::string unit;
    double range;
  };
  std::vector<Item> items;
  ZXtmplEntry e;
  // The call with 1 starts the walk over the template's entries and the one with 0 continues it
  // until a non-zero result ends it.
  for (int rc = ZXtmplNextEntry(n, 1, e); rc == 0; rc = ZXtmplNextEntry(n, 0, e)) {
    if (e.kind != ZX_KIND_ANALOGUE) continue;
    const ZXdispSignal* sig = ZXsigFind(n, 0, e.number);
    if (sig == nullptr) continue;
    Item item{e.number, {}, 0.0};
    int raw = 0;
    ZXanaGetUnit(n, sig->channel, item.unit);
    ZXanaGetRange(n, sig->channel, item.range, raw);
    items.push_back(item);
  }
  // Sorting by unit, then by range from largest, puts first in each unit the signal with the
  // largest range, which becomes the reference at 100.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.unit != b.unit ? a.unit < b.unit : a.range > b.range;
  });
  // Points into items, which the loop does not change, so it stays valid.
  const Item* reference = nullptr;
  for (const Item& item : items) {
    if (reference == nullptr || item.unit != reference->unit || !on) {
      reference = &item;
      ZXsigSetScale(n, 0, item.signal, 100);
    } else {
      // Example: ranges 200, 100 and 50 in one unit give scales 100, 50 and 25; a reference range
      // of 0 gives 100; with the flag off every signal gets 100.
      ZXsigSetScale(n, 0, item.signal, reference->range != 0 ? item.range / reference->range * 100 : 100);
    }
  }
}

int ZXwinHasHidden(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 0;
  // Area 0 walks the analogue list and area 1 the digital list.
  for (int digital = 0; digital < 2; ++digital)
    for (int s : digital ? w->digSignals : w->anaSignals)
      if (const ZXdispSignal* sig = ZXsigFind(n, digital, s); sig && !sig->visible) return 1;
  return 0;
}

long DistWinUndo(int n) {
  const ZXdistWin* w = ZXwinFind(n);
  // 1 when the undo succeeded; 0 with no window, no mark or a failed undo; the mark stays, so the
  // next undo reverses this one.
  if (w == nullptr || !w->undo.inUse) return 0;
  return ZXundoApply(n, w->undo.digital, w->undo.signal) == 0 ? 1 : 0;
}

long DistWinHide(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 0;
  return ZXsigSetVisible(n, w->selDigital, w->selSignal, 0) == 0 ? 1 : 0;
}

long DistWinSetEqualScale(int n, int on) {
  // The choice is stored in zentrix.ini before it is applied; the result is 1 even when the window
  // is missing.
  ZXiniSet("EQUAL_SCALE", on ? "y" : "n");
  ZXwinEqualScale(n, on);
  return 1;
}

long ZXdisWinSetGrid(int n, int on) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 0;
  w->grid = on ? 1 : 0;
  // Both areas are redrawn so their grids follow the flag; the result is 0 on this path too.
  ZXobjRedraw(ZXwinArea(n, 0));
  ZXobjRedraw(ZXwinArea(n, 1));
  return 0;
}

long LbColourFill(int n, DM_ID list) {
  ZXdispSignal* sig = nullptr;
  WindowWithSelection(n, sig);
  std::vector<DM_ContentItem> items;
  // The list is filled even without a selection, then with no item marked; item i is marked when
  // the selected signal has colour i.
  for (int i = 0; i < ZX_COLOURS; ++i) items.push_back({ZXcolourTable()[i].displayName, sig && sig->colour == i});
  DM_SetContent(list, items);
  return 1;
}

long LbColourSetColour(int n, int item) {
  ZXdispSignal* sig = nullptr;
  if (WindowWithSelection(n, sig) == nullptr) return 0;
  // List items count from 1; no range check here because ZXsigSetColour clamps, so item 0 becomes
  // colour 0.
  return ZXsigSetColour(n, sig->digital, sig->number, item - 1) == 0 ? 1 : 0;
}

long LbHandleFill(int n, DM_ID list) {
  ZXdispSignal* sig = nullptr;
  WindowWithSelection(n, sig);
  std::vector<DM_ContentItem> items;
  for (int i = 0; i < ZX_HANDLES; ++i) items.push_back({ZXtext(ZXhandleTextObject(i)), sig && sig->handle == i});
  DM_SetContent(list, items);
  return 1;
}

long LbHandleSetHandle(int n, int item) {
  ZXdispSignal* sig = nullptr;
  // Items outside 1..ZX_HANDLES are refused before the 1-based item is turned into a handle index.
  if (WindowWithSelection(n, sig) == nullptr || item < 1 || item > ZX_HANDLES) return 0;
  return ZXsigSetHandle(n, sig->digital, sig->number, item - 1) == 0 ? 1 : 0;
}

long LbHiddenFill(int n, DM_ID list, int mark) {
  auto& hidden = S().hidden;
  hidden.clear();
  ZXtmplEntry e;
  // The list is rebuilt on every call and holds at most ZX_ANA_TABLE signals; any entry kind other
  // than digital is looked up as analogue.
  for (int rc = ZXtmplNextEntry(n, 1, e); rc == 0 && hidden.size() < ZX_ANA_TABLE; rc = ZXtmplNextEntry(n, 0, e)) {
    const int digital = e.kind == ZX_KIND_DIGITAL ? 1 : 0;
    const ZXdispSignal* sig = ZXsigFind(n, digital, e.number);
    if (sig == nullptr || sig->visible) continue;
    hidden.push_back({digital, e.number, ZXstrCutShown(sig->name, kHiddenName)});
  }
  // With no hidden signal the box is emptied, a message shown and 0 returned.
  if (hidden.empty()) {
    DM_SetContent(list, {});
    ZXmsgBox("StOpMessage", "StNoHiddenSignals", 1);
    return 0;
  }
  std::vector<DM_ContentItem> items;
  // mark is the 1-based item to preselect; 0 marks none.
  for (size_t i = 0; i < hidden.size(); ++i) items.push_back({hidden[i].name, static_cast<int>(i) + 1 == mark});
  DM_SetContent(list, items);
  return 1;
}

long LbHiddenSetVisible(int n, int item) {
  const auto& hidden = S().hidden;
  // item indexes, from 1, the list of the last LbHiddenFill; outside it nothing happens and 0 is
  // returned.
  if (item < 1 || item > static_cast<int>(hidden.size())) return 0;
  const HiddenEntry& e = hidden[static_cast<size_t>(item) - 1];
  return ZXsigSetVisible(n, e.digital, e.signal, 1) == 0 ? 1 : 0;
}

void ZXsignalReset() { S() = SignalState{}; }
