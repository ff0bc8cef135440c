// List boxes and combo boxes, sharing one item list.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/display/display.h"
#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/display_bridge.h"

namespace tqv::ui::detail {
namespace {

struct Item {
  std::string text;
  LPARAM data = 0;
  bool selected = false;
};

struct ItemList {
  std::vector<Item> items;
  int cur = -1;
  int top = 0;
  // LB_SETTABSTOPS: quarters of the average character width; none: every 8 characters.
  std::vector<int> tabStops;

  LRESULT Insert(int at, const char* text, bool sorted) {
    std::string t = text ? text : "";
    int pos = at;
    if (sorted) {
      pos = 0;
      while (pos < static_cast<int>(items.size()) && tqv::text::CompareNoCase(items[pos].text, t) <= 0) ++pos;
    } else if (at < 0 || at > static_cast<int>(items.size())) {
      pos = static_cast<int>(items.size());
    }
    items.insert(items.begin() + pos, Item{t, 0, false});
    if (cur >= pos) ++cur;
    return pos;
  }
  LRESULT Delete(int at) {
    if (at < 0 || at >= static_cast<int>(items.size())) return -1;
    items.erase(items.begin() + at);
    if (cur == at) cur = -1;
    else if (cur > at) --cur;
    return static_cast<LRESULT>(items.size());
  }
  // Prefix (exact = false) or whole-text search after `after`, wrapping.
  LRESULT Find(int after, const char* text, bool exact) const {
    std::string t = text ? text : "";
    int n = static_cast<int>(items.size());
    for (int k = 1; k <= n; ++k) {
      int i = (after + k + n) % n;
      if (after < 0) i = k - 1;
      const std::string& s = items[i].text;
      bool hit = exact ? tqv::text::EqualsNoCase(s, t)
                       : s.size() >= t.size() && tqv::text::EqualsNoCase(std::string_view(s).substr(0, t.size()), t);
      if (hit) return i;
    }
    return -1;
  }
  bool Valid(WPARAM i) const { return static_cast<int>(i) >= 0 && static_cast<int>(i) < static_cast<int>(items.size()); }
  // An item's text length and data; -1 for no such item.
  LRESULT TextLength(WPARAM i) const { return Valid(i) ? static_cast<LRESULT>(items[i].text.size()) : -1; }
  LRESULT Data(WPARAM i) const { return Valid(i) ? items[i].data : -1; }
  LRESULT SetData(WPARAM i, LPARAM data) {
    if (!Valid(i)) return -1;
    items[i].data = data;
    return 0;
  }
  LRESULT GetText(WPARAM i, LPARAM buf) const {
    if (!Valid(i)) return -1;
    if (buf) std::memcpy(reinterpret_cast<char*>(buf), items[i].text.c_str(), items[i].text.size() + 1);
    return static_cast<LRESULT>(items[i].text.size());
  }
};

// An item's text in its row, TABs expanded to the list's stops, clipped
// to the row (never condensed).
void ItemText(HDC hdc, const RECT& row, const std::string& text, const std::vector<int>& quarters, COLORREF color) {
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  std::vector<int> stops;
  for (int q : quarters) stops.push_back(q * tm.tmAveCharWidth / 4);
  int saved = SaveDC(hdc);
  IntersectClipRect(hdc, row.left, row.top, row.right, row.bottom);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, color);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  TabbedTextOutA(hdc, row.left, row.top + (row.bottom - row.top - tm.tmHeight) / 2, text.c_str(),
                 static_cast<int>(text.size()), static_cast<int>(stops.size()), stops.empty() ? nullptr : stops.data(),
                 row.left);
  RestoreDC(hdc, saved);
}

void PaintItems(HWND hwnd, HDC hdc, const RECT& r, const ItemList& list, bool multi) {
  COLORREF fg = ControlColors(hwnd, hdc, WM_CTLCOLORLISTBOX, r,
                              IsWindowEnabled(hwnd) ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE), RGB(0, 0, 0));
  bool owner = (GetWindowLongA(hwnd, GWL_STYLE) & LBS_OWNERDRAWFIXED) != 0;
  // The focus mark is round the caret's row (the first row without one),
  // apart from the selection: in a list of several choices the caret moves
  // without choosing.
  const int caret = HasFocus(hwnd) ? std::max(list.cur, 0) : -1;
  int y = r.top;
  for (int i = list.top; i < static_cast<int>(list.items.size()) && y < r.bottom; ++i) {
    RECT row{r.left, y, r.right, y + kItemHeight};
    bool sel = multi ? list.items[i].selected : i == list.cur;
    if (owner) {
      // The owner draws the mark of the item it is told has the focus.
      OwnerDraw(hwnd, hdc, ODT_LISTBOX, static_cast<UINT>(i), (sel ? ODS_SELECTED : 0) | (i == caret ? ODS_FOCUS : 0),
                row, static_cast<ULONG_PTR>(list.items[i].data));
      y += kItemHeight;
      continue;
    }
    if (sel) FillSolid(hdc, row, GetSysColor(COLOR_HIGHLIGHT));
    RECT tr{row.left + 2, row.top, row.right, row.bottom};
    ItemText(hdc, tr, list.items[i].text, list.tabStops, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
    if (i == caret) FocusMark(hdc, row, sel);
    y += kItemHeight;
  }
  // An empty list with the focus marks its first row's place.
  if (list.items.empty() && caret == 0 && !owner) FocusMark(hdc, RECT{r.left, r.top, r.right, r.top + kItemHeight});
}

// Whole rows the list's client area shows (at least one).
int RowsShown(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  return std::max(1, static_cast<int>(c.bottom / kItemHeight));
}

// The item a key moves the caret to, as standard lists move it: the arrows
// by one, Page Up and Page Down by a page (the rows shown less one), Home
// and End to the ends; from no item (nothing chosen yet) Down, Page Down
// and Home reach the first and Up the first too. -1: the key moves nothing
// (an empty list, any other key).
int KeyTarget(int cur, int n, int page, WPARAM key) {
  if (n == 0) return -1;
  page = std::max(1, page);
  switch (key) {
    case VK_DOWN: return std::min(cur + 1, n - 1);
    case VK_UP: return std::max(cur - 1, 0);
    case VK_NEXT: return cur < 0 ? std::min(page, n - 1) : std::min(cur + page, n - 1);
    case VK_PRIOR: return std::max(cur - page, 0);
    case VK_HOME: return 0;
    case VK_END: return n - 1;
    default: return -1;
  }
}

// Characters typed in a row find an item by the prefix they make together
// ("2", "5": "25"); a pause longer than this starts a new prefix.
constexpr auto kTypeAheadPause = std::chrono::milliseconds(1000);

struct TypeAhead {
  std::string typed;
  std::chrono::steady_clock::time_point at;

  // A key that is no character (an arrow, Enter, the list dropped or
  // closed) ends the prefix: what is typed next starts a new one.
  void End() { typed.clear(); }

  // The item a typed character leads to from `from` (-1: none chosen); -1
  // when no item starts so. A new prefix (one character) goes to the next
  // item after `from` that starts with it, so the same letter again goes on
  // to its next item; a prefix that goes on keeps the item while it still
  // starts so, else takes the first item that does.
  int Find(const ItemList& list, char c, int from) {
    const auto now = std::chrono::steady_clock::now();
    const bool goesOn = !typed.empty() && now - at < kTypeAheadPause;
    at = now;
    if (!goesOn) typed.clear();
    typed.push_back(c);
    if (!goesOn) return static_cast<int>(list.Find(from, typed.c_str(), false));
    if (list.Valid(static_cast<WPARAM>(from)) && list.Find(from - 1, typed.c_str(), false) == from) return from;
    return static_cast<int>(list.Find(-1, typed.c_str(), false));
  }
};

// Scrolls so the row at `at` (default the caret's) is in view.
void KeepInView(HWND hwnd, ItemList& list, int at = -2) {
  const int row = at == -2 ? list.cur : at;
  if (row < 0) return;
  const int rows = RowsShown(hwnd);
  if (row < list.top) list.top = row;
  if (row >= list.top + rows) list.top = row - rows + 1;
}

// ---- ListBox ----
struct ListBoxControl : Control {
  ItemList list;
  bool Multi(HWND hwnd) const { return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  void Notify(HWND hwnd, UINT code) {
    if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
  }
  void Pick(HWND hwnd, int i, bool toggle) {
    if (!list.Valid(static_cast<WPARAM>(i))) return;
    if (Multi(hwnd)) {
      if (toggle) {
        list.items[i].selected = !list.items[i].selected;
      } else {
        for (auto& it : list.items) it.selected = false;
        list.items[i].selected = true;
      }
    }
    list.cur = i;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, LBN_SELCHANGE);
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    bool sorted = (StyleOf(hwnd) & LBS_SORT) != 0;
    switch (msg) {
      case LB_ADDSTRING: *result = list.Insert(-1, reinterpret_cast<const char*>(lParam), sorted); break;
      case LB_INSERTSTRING:
        *result = list.Insert(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
        break;
      case LB_DELETESTRING: *result = list.Delete(static_cast<int>(wParam)); break;
      case LB_RESETCONTENT:
        list.items.clear();
        list.cur = -1;
        list.top = 0;
        break;
      case LB_GETCOUNT: *result = static_cast<LRESULT>(list.items.size()); return true;
      case LB_GETTEXT: *result = list.GetText(wParam, lParam); return true;
      case LB_GETTEXTLEN: *result = list.TextLength(wParam); return true;
      case LB_GETITEMDATA: *result = list.Data(wParam); return true;
      case LB_SETITEMDATA: *result = list.SetData(wParam, lParam); return true;
      case LB_SETCURSEL:
        if (Multi(hwnd)) {
          *result = -1;
          return true;
        }
        list.cur = list.Valid(wParam) ? static_cast<int>(wParam) : -1;
        *result = list.cur == static_cast<int>(wParam) ? list.cur : -1;
        break;
      case LB_GETCURSEL: *result = list.cur; return true;
      case LB_SETSEL: {
        if (!Multi(hwnd)) {
          *result = -1;
          return true;
        }
        int i = static_cast<int>(lParam);
        if (i == -1) {
          for (auto& it : list.items) it.selected = wParam != 0;
        } else if (list.Valid(static_cast<WPARAM>(i))) {
          list.items[i].selected = wParam != 0;
          list.cur = i;
        } else {
          *result = -1;
        }
        break;
      }
      case LB_GETSEL:
        *result = list.Valid(wParam) ? (Multi(hwnd) ? list.items[wParam].selected : static_cast<int>(wParam) == list.cur)
                                     : -1;
        return true;
      case LB_GETSELCOUNT: {
        if (!Multi(hwnd)) {
          *result = -1;
          return true;
        }
        *result = std::count_if(list.items.begin(), list.items.end(), [](const Item& i) { return i.selected; });
        return true;
      }
      case LB_GETSELITEMS: {
        int* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        for (int i = 0; i < static_cast<int>(list.items.size()) && n < static_cast<int>(wParam); ++i) {
          if (list.items[i].selected) out[n++] = i;
        }
        *result = n;
        return true;
      }
      case LB_SELITEMRANGE:
        for (int i = LOWORD(lParam); i <= HIWORD(lParam) && list.Valid(static_cast<WPARAM>(i)); ++i) {
          list.items[i].selected = wParam != 0;
        }
        break;
      case LB_FINDSTRING: *result = list.Find(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false); return true;
      case LB_FINDSTRINGEXACT: *result = list.Find(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), true); return true;
      case LB_SELECTSTRING: {
        LRESULT i = list.Find(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
        if (i >= 0) list.cur = static_cast<int>(i);
        *result = i;
        break;
      }
      case LB_GETTOPINDEX: *result = list.top; return true;
      case LB_SETTOPINDEX: list.top = std::max(0, static_cast<int>(wParam)); break;
      case LB_SETCARETINDEX: if (list.Valid(wParam)) list.cur = static_cast<int>(wParam); break;
      case LB_GETCARETINDEX: *result = list.cur; return true;
      case LB_GETITEMHEIGHT: *result = kItemHeight; return true;
      case LB_SETTABSTOPS: {
        const int* stops = reinterpret_cast<const int*>(lParam);
        list.tabStops.assign(stops && wParam ? stops : nullptr, stops && wParam ? stops + wParam : nullptr);
        *result = (StyleOf(hwnd) & LBS_USETABSTOPS) != 0;
        break;
      }
      case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        int i = list.top + static_cast<SHORT>(HIWORD(lParam)) / kItemHeight;
        Pick(hwnd, i, (StyleOf(hwnd) & LBS_MULTIPLESEL) || (wParam & MK_CONTROL));
        return true;
      }
      case WM_LBUTTONDBLCLK: Notify(hwnd, LBN_DBLCLK); return true;
      case WM_KEYDOWN: {
        const int next = KeyTarget(list.cur, static_cast<int>(list.items.size()), RowsShown(hwnd) - 1, wParam);
        // A list of several choices (LBS_MULTIPLESEL) moves its caret with
        // the arrows, and Space takes or leaves the caret's item; the others
        // choose the item the arrows move to.
        if ((StyleOf(hwnd) & LBS_MULTIPLESEL) && next >= 0) {
          list.cur = next;
          KeepInView(hwnd, list);
          InvalidateRect(hwnd, nullptr, TRUE);
        } else if (next >= 0) {
          KeepInView(hwnd, list, next);
          Pick(hwnd, next, false);
        } else if (wParam == VK_SPACE && (StyleOf(hwnd) & LBS_MULTIPLESEL)) {
          Pick(hwnd, std::max(list.cur, 0), true);
        }
        return true;
      }
      case WM_SETFOCUS: Notify(hwnd, LBN_SETFOCUS); return true;
      case WM_KILLFOCUS: Notify(hwnd, LBN_KILLFOCUS); return true;
      case WM_GETDLGCODE: *result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
      default: return false;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override { PaintItems(hwnd, hdc, r, list, Multi(hwnd)); }
  std::string Describe(HWND hwnd) const override {
    std::string s = "items=" + std::to_string(list.items.size()) + " cursel=" + std::to_string(list.cur);
    if (Multi(hwnd)) {
      s += " selected=";
      for (size_t i = 0; i < list.items.size(); ++i) {
        if (list.items[i].selected) s += std::to_string(i) + ",";
      }
    }
    return s;
  }
};

// ---- ComboBox ----
// A drop-down combo box (CBS_DROPDOWN, CBS_DROPDOWNLIST) is as high as its
// field; the height it is made or sized with is that of its dropped list.
constexpr int kComboFieldHeight = 22;
constexpr int kDropBorder = 1;  // the dropped list's WS_BORDER

struct ComboBoxControl : Control {
  ItemList list;
  bool dropped = false;
  // The field's whole text is selected (the focus entered it from the
  // keyboard, or an item was chosen): what is typed replaces it.
  bool wholeSelected = false;
  size_t limit = 0x7FFFFFFE;
  int droppedHeight = 0;
  DWORD Kind(HWND hwnd) const { return StyleOf(hwnd) & 3; }
  bool DropsDown(HWND hwnd) const { return Kind(hwnd) == CBS_DROPDOWN || Kind(hwnd) == CBS_DROPDOWNLIST; }
  // Keeps the window at the field's height; a height other than it is the
  // new dropped height.
  void KeepFieldHeight(HWND hwnd) {
    UiWindow* m = Model(hwnd);
    if (!m || !DropsDown(hwnd)) return;
    const int height = m->rect.bottom - m->rect.top;
    if (height == kComboFieldHeight) return;
    droppedHeight = height;
    m->rect.bottom = m->rect.top + kComboFieldHeight;
  }
  void ShowSelection(HWND hwnd) {
    std::string t = list.cur >= 0 ? list.items[list.cur].text : "";
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    wholeSelected = Kind(hwnd) != CBS_DROPDOWNLIST;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // An edit's selection asked for (EM_SETSEL, CB_SETEDITSEL): the whole
  // text or none.
  void SelectText(HWND hwnd, bool whole) {
    wholeSelected = whole && Kind(hwnd) != CBS_DROPDOWNLIST;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  // On the display the list drops as a window of its own (drop), holding
  // the capture; hot is the item under the pointer or the arrow keys.
  HWND drop = nullptr;
  int hot = -1;
  // The dropped list's layout, shared by its window, its scrolling, its
  // hit tests and its painting: as many whole rows as the dropped height
  // (less the field) holds, no more than the items, at least one (no
  // dropped height given: 8); the window is those rows and its border.
  int DropRows() const {
    int rows = droppedHeight > kComboFieldHeight ? (droppedHeight - kComboFieldHeight) / kItemHeight : 8;
    return std::clamp(static_cast<int>(list.items.size()), 1, std::max(rows, 1));
  }
  int DropHeight() const { return DropRows() * kItemHeight + 2 * kDropBorder; }
  // A page of the list: the rows the dropped list shows less one, closed
  // as dropped.
  int Page() const { return DropRows() - 1; }
  // A dropped list longer than its rows has a vertical scroll bar at its
  // right; its rows are the rest of its width. The bar's range is the first
  // rows the list can show, 0 .. TopMost().
  int TopMost() const { return std::max(0, static_cast<int>(list.items.size()) - DropRows()); }
  RECT DropBar(const RECT& client) const {
    if (TopMost() == 0) return RECT{0, 0, 0, 0};
    return RECT{std::max(client.left, client.right - kScrollButton), client.top, client.right, client.bottom};
  }
  RECT DropRowsRect(const RECT& client) const {
    RECT rows = client;
    const RECT bar = DropBar(client);
    if (!IsRectEmpty(&bar)) rows.right = bar.left;
    return rows;
  }
  void ScrollDrop(int top) {
    list.top = std::clamp(top, 0, TopMost());
    if (drop) InvalidateRect(drop, nullptr, TRUE);
  }
  void ShowHot() {
    int rows = DropRows();
    if (hot >= 0 && hot < list.top) list.top = hot;
    if (hot >= list.top + rows) list.top = hot - rows + 1;
    if (drop) InvalidateRect(drop, nullptr, TRUE);
  }
  void OpenDrop(HWND hwnd);
  void CloseDrop(HWND hwnd, bool commit);
  bool DropKey(HWND hwnd, WPARAM key);
  // Characters typed into a list without a field to type in.
  void TypeKey(HWND hwnd, char c);
  TypeAhead typeAhead;
  // A person picking an item from the drop-down list.
  void Pick(HWND hwnd, int i) {
    if (!list.Valid(static_cast<WPARAM>(i))) return;
    NotifyParent(hwnd, CBN_DROPDOWN);
    list.cur = i;
    ShowSelection(hwnd);
    NotifyParent(hwnd, CBN_SELCHANGE);
    NotifyParent(hwnd, CBN_SELENDOK);
    NotifyParent(hwnd, CBN_CLOSEUP);
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    bool sorted = (StyleOf(hwnd) & CBS_SORT) != 0;
    switch (msg) {
      case CB_ADDSTRING: *result = list.Insert(-1, reinterpret_cast<const char*>(lParam), sorted); return true;
      case CB_INSERTSTRING:
        *result = list.Insert(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
        return true;
      case CB_DELETESTRING: *result = list.Delete(static_cast<int>(wParam)); return true;
      case CB_RESETCONTENT:
        list.items.clear();
        list.cur = -1;
        if (Kind(hwnd) == CBS_DROPDOWNLIST) ShowSelection(hwnd);
        return true;
      case CB_GETCOUNT: *result = static_cast<LRESULT>(list.items.size()); return true;
      case CB_GETLBTEXT: *result = list.GetText(wParam, lParam); return true;
      case CB_GETLBTEXTLEN: *result = list.TextLength(wParam); return true;
      case CB_GETITEMDATA: *result = list.Data(wParam); return true;
      case CB_SETITEMDATA: *result = list.SetData(wParam, lParam); return true;
      case CB_SETCURSEL:
        list.cur = list.Valid(wParam) ? static_cast<int>(wParam) : -1;
        *result = list.cur >= 0 ? list.cur : -1;
        ShowSelection(hwnd);
        return true;
      case CB_GETCURSEL: *result = list.cur; return true;
      case CB_FINDSTRING: *result = list.Find(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false); return true;
      case CB_FINDSTRINGEXACT: *result = list.Find(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), true); return true;
      case CB_SELECTSTRING: {
        LRESULT i = list.Find(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
        if (i >= 0) {
          list.cur = static_cast<int>(i);
          ShowSelection(hwnd);
        }
        *result = i;
        return true;
      }
      case kMsgPick:
        Pick(hwnd, static_cast<int>(wParam));
        return true;
      case CB_SHOWDROPDOWN:
        if (DisplayActive() && DropsDown(hwnd)) {
          if (wParam && !drop) OpenDrop(hwnd);
          if (!wParam && drop) CloseDrop(hwnd, false);
          *result = TRUE;
          return true;
        }
        dropped = wParam != 0;
        NotifyParent(hwnd, dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        *result = TRUE;
        return true;
      case CB_GETDROPPEDSTATE: *result = dropped; return true;
      case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return true;
        GetWindowRect(hwnd, r);
        if (DropsDown(hwnd)) r->bottom = r->top + std::max(droppedHeight, kComboFieldHeight);
        *result = TRUE;
        return true;
      }
      case WM_WINDOWPOSCHANGED:
        KeepFieldHeight(hwnd);
        return false;
      case CB_LIMITTEXT: limit = wParam ? wParam : 0x7FFFFFFE; *result = TRUE; return true;
      case CB_GETEDITSEL:
        *result = wholeSelected ? MAKELONG(0, static_cast<WORD>(TextOf(hwnd).size())) : 0;
        return true;
      case CB_SETEDITSEL:
        SelectText(hwnd, LOWORD(lParam) == 0 && HIWORD(lParam) == 0xFFFF);
        *result = TRUE;
        return true;
      case EM_SETSEL:
        SelectText(hwnd, wParam == 0 && static_cast<LONG_PTR>(lParam) == -1);
        *result = TRUE;
        return true;
      case WM_SETTEXT:
        *result = DefWindowProcA(hwnd, msg, wParam, lParam);
        if (Kind(hwnd) == CBS_DROPDOWNLIST) {
          LRESULT i = list.Find(-1, reinterpret_cast<const char*>(lParam), true);
          list.cur = static_cast<int>(i);
          *result = i >= 0 ? TRUE : CB_ERR;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case WM_CHAR: {
        if (Kind(hwnd) == CBS_DROPDOWNLIST) {
          TypeKey(hwnd, static_cast<char>(wParam));
          return true;
        }
        std::string t = TextOf(hwnd);
        char c = static_cast<char>(wParam);
        if (static_cast<unsigned char>(c) < 0x20 && c != '\b') return true;
        if (std::exchange(wholeSelected, false)) t.clear();
        if (c == '\b') {
          if (!t.empty()) t.pop_back();
        } else if (static_cast<unsigned char>(c) >= 0x20) {
          if (t.size() >= limit) return true;
          t.push_back(c);
        } else {
          return true;
        }
        DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
        list.cur = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, CBN_EDITUPDATE);
        NotifyParent(hwnd, CBN_EDITCHANGE);
        return true;
      }
      case WM_KEYDOWN: {
        if (DropKey(hwnd, wParam)) return true;
        // Closed, the arrows choose the item before or after; a list
        // without a field to type in (whose Home and End are no caret's)
        // takes Page Up, Page Down, Home and End as well.
        const bool listKey = wParam == VK_DOWN || wParam == VK_UP ||
                             (Kind(hwnd) == CBS_DROPDOWNLIST &&
                              (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END));
        const int next = listKey ? KeyTarget(list.cur, static_cast<int>(list.items.size()), Page(), wParam) : -1;
        if (next >= 0) {
          typeAhead.End();
          Pick(hwnd, next);
        }
        return true;
      }
      case WM_SYSKEYDOWN:
        // Alt+Down and Alt+Up drop the list and close it, on the display.
        if ((wParam == VK_DOWN || wParam == VK_UP) && DisplayActive() && DropsDown(hwnd)) {
          if (drop) {
            CloseDrop(hwnd, true);
          } else {
            OpenDrop(hwnd);
          }
          return true;
        }
        return false;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        SelectText(hwnd, false);
        if (DisplayActive() && DropsDown(hwnd) && !drop) OpenDrop(hwnd);
        return true;
      case WM_DESTROY:
        if (drop) CloseDrop(hwnd, false);
        return false;
      case WM_SETFOCUS: NotifyParent(hwnd, CBN_SETFOCUS); return true;
      case WM_KILLFOCUS: NotifyParent(hwnd, CBN_KILLFOCUS); return true;
      case WM_GETDLGCODE:
        // A dropped list takes Enter and Esc from the dialog; a field to
        // type in has its text selected when the focus enters it from the
        // keyboard.
        *result = DLGC_WANTARROWS | DLGC_WANTCHARS | (drop ? DLGC_WANTALLKEYS : 0) |
                  (Kind(hwnd) != CBS_DROPDOWNLIST ? DLGC_HASSETSEL : 0);
        return true;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    RECT field{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + kComboFieldHeight)};
    // The selection field takes its colours from the parent, as an edit does.
    bool enabled = IsWindowEnabled(hwnd);
    COLORREF fg = ControlColors(hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, field,
                                enabled ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE),
                                enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
    Sunken(hdc, field);
    RECT button{field.right - 18, field.top + 2, field.right - 2, field.bottom - 2};
    FillSolid(hdc, button, GetSysColor(COLOR_BTNFACE));
    Raised(hdc, button);
    POINT tri[3] = {{button.left + 4, button.top + 7}, {button.right - 4, button.top + 7},
                    {(button.left + button.right) / 2, button.top + 11}};
    HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    Polygon(hdc, tri, 3);
    SelectObject(hdc, old);
    RECT text{field.left + 3, field.top, button.left - 2, field.bottom};
    const std::string shown = TextOf(hwnd);
    if (wholeSelected && HasFocus(hwnd) && !shown.empty()) {
      // The selected text, highlighted as an edit shows it.
      RECT sel = text;
      DrawTextA(hdc, shown.c_str(), static_cast<int>(shown.size()), &sel,
                DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
      FillSolid(hdc, RECT{text.left, field.top + 3, std::min(sel.right, text.right), field.bottom - 3},
                GetSysColor(COLOR_HIGHLIGHT));
      fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    Text(hdc, text, shown, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS, fg);
    // The focused field is framed by the focus mark (its colours stay the
    // parent's, which may mark the value).
    if (HasFocus(hwnd) && !drop) FocusMark(hdc, RECT{field.left + 2, field.top + 2, button.left - 1, field.bottom - 2});
  }
  std::string Describe(HWND hwnd) const override {
    return "text=\"" + TextOf(hwnd) + "\" items=" + std::to_string(list.items.size()) +
           " cursel=" + std::to_string(list.cur);
  }
};

// The dropped list of a combo box on the display: its rows and, when the
// list is longer than they are, a scroll bar at its right (the arrows
// scroll by a row, the track by a page, the thumb follows a drag).
struct DropList : Control {
  HWND combo = nullptr;
  // The thumb held by the mouse, and where on it it was taken.
  bool thumbHeld = false;
  int grab = 0;
  ComboBoxControl* Combo() const { return IsWindow(combo) ? ControlOf<ComboBoxControl>(combo) : nullptr; }
  // A press on the scroll bar.
  void PressBar(ComboBoxControl* c, const RECT& bar, POINT p) {
    const RECT thumb = ScrollThumb(bar, true, 0, c->TopMost(), c->list.top);
    if (p.y < bar.top + kScrollButton) {
      c->ScrollDrop(c->list.top - 1);
    } else if (p.y >= bar.bottom - kScrollButton) {
      c->ScrollDrop(c->list.top + 1);
    } else if (PtInRect(&thumb, p)) {
      thumbHeld = true;
      grab = p.y - thumb.top;
    } else {
      c->ScrollDrop(c->list.top + (p.y < thumb.top ? -c->DropRows() : c->DropRows()));
    }
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    ComboBoxControl* c = Combo();
    if (!c) return false;
    switch (msg) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP: {
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        RECT client;
        GetClientRect(hwnd, &client);
        const RECT bar = c->DropBar(client);
        if (thumbHeld) {
          if (msg == WM_MOUSEMOVE) c->ScrollDrop(ScrollThumbPosition(bar, true, 0, c->TopMost(), p.y - grab));
          if (msg == WM_LBUTTONUP) thumbHeld = false;
          return true;
        }
        if (PtInRect(&bar, p)) {
          if (msg == WM_LBUTTONDOWN) PressBar(c, bar, p);
          return true;
        }
        const RECT rows = c->DropRowsRect(client);
        bool inside = PtInRect(&rows, p) != FALSE;
        int row = c->list.top + p.y / kItemHeight;
        if (inside && c->list.Valid(static_cast<WPARAM>(row)) && row != c->hot) {
          c->hot = row;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        // A press outside closes the list; a release on an item picks it
        // (the release of the press that dropped the list lands outside).
        if (msg == WM_LBUTTONDOWN && !inside) c->CloseDrop(combo, false);
        if (msg == WM_LBUTTONUP && inside && c->list.Valid(static_cast<WPARAM>(row))) c->CloseDrop(combo, true);
        return true;
      }
      case WM_CAPTURECHANGED:
      case WM_CANCELMODE:
        thumbHeld = false;
        return false;
      case WM_MOUSEWHEEL: {
        int step = static_cast<SHORT>(HIWORD(wParam)) > 0 ? -3 : 3;
        c->ScrollDrop(c->list.top + step);
        return true;
      }
      default: return false;
    }
  }
  void Paint(HWND, HDC hdc, const RECT& r) override {
    ComboBoxControl* c = Combo();
    if (!c) return;
    ItemList shown = c->list;
    shown.cur = c->hot;
    PaintItems(combo, hdc, c->DropRowsRect(r), shown, false);
    const RECT bar = c->DropBar(r);
    if (!IsRectEmpty(&bar)) PaintScrollBar(hdc, bar, true, 0, c->TopMost(), c->list.top);
  }
};

void ComboBoxControl::OpenDrop(HWND hwnd) {
  typeAhead.End();
  NotifyParent(hwnd, CBN_DROPDOWN);
  RECT field;
  GetWindowRect(hwnd, &field);
  hot = list.cur;
  list.top = 0;
  int height = DropHeight();
  // Below the field; on the person's screen, above it when the screen ends
  // first, or as low as the whole list still shows.
  int top = field.bottom;
  int sw = 0, sh = 0;
  if (tqv::display::ScreenSize(&sw, &sh) && top + height > sh) {
    top = field.top - height >= 0 ? field.top - height : std::max(0, sh - height);
  }
  drop = CreateWindowExA(WS_EX_TOPMOST, "TqvDropList", "", WS_POPUP | WS_BORDER, field.left, top,
                         field.right - field.left, height, GetAncestorRoot(hwnd), nullptr, nullptr, nullptr);
  if (!drop) return;
  if (DropList* d = ControlOf<DropList>(drop)) d->combo = hwnd;
  // The items show in the box's own font, as its field does.
  SendMessageA(drop, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(hwnd)), FALSE);
  dropped = true;
  ShowHot();
  ShowWindow(drop, SW_SHOWNOACTIVATE);
  SetCapture(drop);
}

void ComboBoxControl::CloseDrop(HWND hwnd, bool commit) {
  typeAhead.End();
  HWND gone = drop;
  drop = nullptr;
  dropped = false;
  if (GetCapture() == gone) ReleaseCapture();
  if (gone && IsWindow(gone)) DestroyWindow(gone);
  if (commit && list.Valid(static_cast<WPARAM>(hot)) && hot != list.cur) {
    list.cur = hot;
    ShowSelection(hwnd);
    NotifyParent(hwnd, CBN_SELCHANGE);
    NotifyParent(hwnd, CBN_SELENDOK);
  }
  NotifyParent(hwnd, CBN_CLOSEUP);
}

bool ComboBoxControl::DropKey(HWND hwnd, WPARAM key) {
  if (!DisplayActive() || !DropsDown(hwnd)) return false;
  if (key == VK_F4) {
    if (drop) {
      CloseDrop(hwnd, true);
    } else {
      OpenDrop(hwnd);
    }
    return true;
  }
  if (!drop) return false;
  switch (key) {
    case VK_RETURN: CloseDrop(hwnd, true); return true;
    case VK_ESCAPE: CloseDrop(hwnd, false); return true;
    default: {
      // The arrows, the page keys, Home and End move the item marked.
      const int next = KeyTarget(hot, static_cast<int>(list.items.size()), Page(), key);
      if (next < 0) return true;
      typeAhead.End();
      hot = next;
    }
  }
  ShowHot();
  return true;
}

void ComboBoxControl::TypeKey(HWND hwnd, char c) {
  if (static_cast<unsigned char>(c) < 0x20) return;  // Enter, Esc, Tab: keys, not text
  if (drop) {
    const int i = typeAhead.Find(list, c, hot);
    if (i < 0) return;
    hot = i;
    ShowHot();
    return;
  }
  const int i = typeAhead.Find(list, c, list.cur);
  if (i >= 0) Pick(hwnd, i);
}

}  // namespace

void RegisterListControls() {
  RegisterControlClass(
      "TqvDropList", [](HWND, const CREATESTRUCTA&) { return std::make_unique<DropList>(); }, COLOR_WINDOW);
  RegisterControlClass(
      "ListBox", [](HWND, const CREATESTRUCTA&) { return std::make_unique<ListBoxControl>(); }, COLOR_WINDOW);
  RegisterControlClass(
      "ComboBox",
      [](HWND hwnd, const CREATESTRUCTA&) {
        auto combo = std::make_unique<ComboBoxControl>();
        // The scroll styles are the dropped list's, which scrolls itself:
        // the box shows none beside its arrow.
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(StyleOf(hwnd) & ~static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL)));
        combo->KeepFieldHeight(hwnd);
        return combo;
      },
      -1);
}

}  // namespace tqv::ui::detail
