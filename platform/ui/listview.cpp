// The list view control (report mode with columns and sub-items; the other
// modes show the items as a plain list). Owner-data lists ask their parent
// for texts with LVN_GETDISPINFO.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

// Used for the header band in report mode. Page-size counts in LVM_ENSUREVISIBLE,
// LVM_GETCOUNTPERPAGE and LVM_GETITEMRECT take it off whatever the mode.
constexpr int kHeaderHeight = 20;
// How near a column's right edge a press in the header takes its divider.
constexpr int kDividerReach = 3;
// Titles and cells: one line, TABs expanded, a text too wide ends in "...".
constexpr UINT kCellFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_EXPANDTABS;

// A title's or cell's text inside its place; a column narrower than its
// margins (a hidden one, width 0) shows none of it.
void CellText(HDC hdc, const RECT& place, const std::string& text, UINT format, COLORREF color) {
  if (place.right > place.left) Text(hdc, place, text, format, color);
}

// texts[0] is the item's label and texts[k] is sub-item k. The vector may be shorter than the
// column count, and missing texts read as empty.
struct Row {
  std::vector<std::string> texts;
  int image = 0;
  LPARAM param = 0;
  UINT state = 0;
};
// fmt keeps only the alignment bits (fmt & 3).
struct Column {
  std::string text;
  int width = 80;
  int fmt = LVCFMT_LEFT;
};

// Items live in one of two stores, chosen by the window style on every call: rows for ordinary
// lists, or ownerCount plus ownerStates for LVS_OWNERDATA lists, whose texts come from the parent.
struct ListView : Control {
  std::vector<Row> rows;
  std::vector<Column> columns;
  // Set only by LVM_SETITEMCOUNT; it is the item count while the style has LVS_OWNERDATA.
  int ownerCount = 0;
  // Sparse: an item with no entry has state 0.
  std::map<int, UINT> ownerStates;
  DWORD exStyle = 0;
  // Slot 0 holds the normal list and slot 1 the small one; Paint draws only from the small one.
  HIMAGELIST images[2] = {nullptr, nullptr};
  // Index of the first row shown.
  int top = 0;
  COLORREF bk = RGB(255, 255, 255), fg = RGB(0, 0, 0);
  // The column whose divider the person drags (-1: none) and where that
  // column starts.
  int sizing = -1;
  int sizingLeft = 0;

  bool Owner(HWND hwnd) const { return (StyleOf(hwnd) & LVS_OWNERDATA) != 0; }
  bool Report(HWND hwnd) const { return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT; }
  int Count(HWND hwnd) const { return Owner(hwnd) ? ownerCount : static_cast<int>(rows.size()); }
  UINT StateOf(HWND hwnd, int i) const {
    if (Owner(hwnd)) {
      auto it = ownerStates.find(i);
      return it == ownerStates.end() ? 0 : it->second;
    }
    // Indexes rows without a check, so i must be below Count.
    return rows[static_cast<size_t>(i)].state;
  }
  void SetStateRaw(HWND hwnd, int i, UINT s) {
    if (Owner(hwnd)) {
      ownerStates[i] = s;
    } else {
      rows[static_cast<size_t>(i)].state = s;
    }
  }
  // An owner-data list asks the parent through a 512-byte buffer. The parent may point pszText at
  // its own text instead, which is read at once; a null pointer gives "".
  std::string TextOfItem(HWND hwnd, int i, int sub) const {
    if (Owner(hwnd)) {
      char buf[512] = {};
      NMLVDISPINFOA di;
      di.hdr.code = LVN_GETDISPINFOA;
      di.item.mask = LVIF_TEXT;
      di.item.iItem = i;
      di.item.iSubItem = sub;
      di.item.pszText = buf;
      di.item.cchTextMax = sizeof(buf);
      NotifyParentNm(hwnd, &di.hdr);
      return di.item.pszText ? std::string(di.item.pszText) : std::string();
    }
    const Row& r = rows[static_cast<size_t>(i)];
    // A sub-item past the row's texts reads as "".
    return static_cast<size_t>(sub) < r.texts.size() ? r.texts[static_cast<size_t>(sub)] : std::string();
  }
  // Changes an item's state with LVN_ITEMCHANGING / LVN_ITEMCHANGED.
  bool ChangeState(HWND hwnd, int i, UINT state, UINT mask) {
    // For example, old SELECTED|FOCUSED with state 0 and mask SELECTED gives FOCUSED. An unchanged
    // state returns true and sends nothing.
    UINT old = StateOf(hwnd, i);
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return true;
    NMLISTVIEW nm;
    nm.iItem = i;
    nm.uOldState = old;
    nm.uNewState = now;
    nm.uChanged = LVIF_STATE;
    nm.lParam = Owner(hwnd) ? 0 : rows[static_cast<size_t>(i)].param;
    nm.hdr.code = LVN_ITEMCHANGING;
    // A nonzero reply to LVN_ITEMCHANGING vetoes the change: false is returned and nothing is
    // altered.
    if (NotifyParentNm(hwnd, &nm.hdr)) return false;
    // Taking the focus removes it from other items directly, without notifications, which keeps at
    // most one item focused.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
      for (int k = 0; k < Count(hwnd); ++k) {
        if (k != i && (StateOf(hwnd, k) & LVIS_FOCUSED)) SetStateRaw(hwnd, k, StateOf(hwnd, k) & ~LVIS_FOCUSED);
      }
    }
    // In single-selection lists the other items are deselected through ChangeState, so each of
    // them sends its own notifications. Those inner calls only clear bits, so the recursion stops
    // there.
    if ((now & LVIS_SELECTED) && (StyleOf(hwnd) & LVS_SINGLESEL)) {
      for (int k = 0; k < Count(hwnd); ++k) {
        if (k != i && (StateOf(hwnd, k) & LVIS_SELECTED)) ChangeState(hwnd, k, 0, LVIS_SELECTED);
      }
    }
    // The item's own state is stored only after the others have changed, then LVN_ITEMCHANGED
    // follows.
    SetStateRaw(hwnd, i, now);
    nm.hdr.code = LVN_ITEMCHANGED;
    NotifyParentNm(hwnd, &nm.hdr);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  // Without add, every other selection is cleared first. Then i is selected and focused. An index
  // out of range does nothing.
  void Pick(HWND hwnd, int i, bool add) {
    if (i < 0 || i >= Count(hwnd)) return;
    if (!add) {
      for (int k = 0; k < Count(hwnd); ++k) {
        if (k != i && (StateOf(hwnd, k) & LVIS_SELECTED)) ChangeState(hwnd, k, 0, LVIS_SELECTED);
      }
    }
    ChangeState(hwnd, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  void Notify(HWND hwnd, UINT code, int item, int sub) {
    NMLISTVIEW nm;
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iSubItem = sub;
    NotifyParentNm(hwnd, &nm.hdr);
  }
  // Returns -2 in the header band and -1 below the last row. For example, with top 5 and a header,
  // y = 20 + 2 * kItemHeight gives row 7.
  int RowAt(HWND hwnd, int y) const {
    int first = Report(hwnd) && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER) ? kHeaderHeight : 0;
    if (y < first) return -2;  // header
    int i = top + (y - first) / kItemHeight;
    return i < Count(hwnd) ? i : -1;
  }
  // The column whose right edge (its divider in the header) lies within
  // reach of x: the last of them, so a column dragged to nothing can be
  // dragged open again; -1 for none.
  int DividerAt(int x, int* left) const {
    // *left is written only on a hit. With widths 100 and 0, x 100 is within reach of both edges,
    // so column 1 wins and left is 100.
    int found = -1, start = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (std::abs(x - (start + columns[c].width)) <= kDividerReach) {
        found = static_cast<int>(c);
        *left = start;
      }
      start += columns[c].width;
    }
    return found;
  }
  int ColumnAt(int x) const {
    int left = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      // Each span is half-open, so a column of width 0 is never hit.
      if (x >= left && x < left + columns[c].width) return static_cast<int>(c);
      left += columns[c].width;
    }
    return -1;
  }
  // iSubItem picks the text. The image and param come only from rows, so they are left unchanged
  // for owner-data lists. The state is filtered by stateMask.
  void FillItem(HWND hwnd, int i, LVITEMA* it) const {
    if ((it->mask & LVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
      std::string t = TextOfItem(hwnd, i, it->iSubItem);
      CopyItemText(t, it->pszText, it->cchTextMax);
    }
    if (!Owner(hwnd)) {
      const Row& r = rows[static_cast<size_t>(i)];
      if (it->mask & LVIF_IMAGE) it->iImage = r.image;
      if (it->mask & LVIF_PARAM) it->lParam = r.param;
    }
    if (it->mask & LVIF_STATE) it->state = StateOf(hwnd, i) & it->stateMask;
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    // Counted once, before the switch, so the cases that add or remove items use the count from
    // before the change.
    int count = Count(hwnd);
    switch (msg) {
      case LVM_GETITEMCOUNT: *result = count; return true;
      case LVM_SETITEMCOUNT:
        // Stored in either mode, but it counts only while the list has LVS_OWNERDATA.
        ownerCount = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      case LVM_INSERTITEMA: {
        const auto* it = reinterpret_cast<const LVITEMA*>(lParam);
        // Owner-data lists take no inserted items; -1 reports that.
        if (!it || Owner(hwnd)) {
          *result = -1;
          return true;
        }
        Row r;
        // Only the label is stored. A callback marker or missing text is stored as "".
        r.texts.push_back((it->mask & LVIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "");
        if (it->mask & LVIF_IMAGE) r.image = it->iImage;
        if (it->mask & LVIF_PARAM) r.param = it->lParam;
        if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
        // For example, iItem 99 in a 3-row list gives 3 (the end), and a negative iItem gives 0.
        int at = std::clamp(it->iItem, 0, count);
        DWORD st = StyleOf(hwnd);
        // Sorted styles ignore iItem: the row goes before the first row that sorts after it,
        // compared without case, so equal labels go after the existing ones. For example,
        // ascending "a","c" plus "b" gives at 1.
        if (st & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
          at = 0;
          bool asc = (st & LVS_SORTASCENDING) != 0;
          while (at < count) {
            int c = tqv::text::CompareNoCase(rows[static_cast<size_t>(at)].texts[0], r.texts[0]);
            if (asc ? c > 0 : c < 0) break;
            ++at;
          }
        }
        rows.insert(rows.begin() + at, std::move(r));
        Notify(hwnd, LVN_INSERTITEM, at, 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = at;
        return true;
      }
      case LVM_SETITEMA:
      case LVM_SETITEMTEXTA: {
        auto* it = reinterpret_cast<LVITEMA*>(lParam);
        // LVM_SETITEMTEXTA takes the index from wParam, LVM_SETITEMA from iItem.
        int i = msg == LVM_SETITEMTEXTA ? static_cast<int>(wParam) : (it ? it->iItem : -1);
        if (!it || i < 0 || i >= count) {
          *result = FALSE;
          return true;
        }
        UINT mask = msg == LVM_SETITEMTEXTA ? LVIF_TEXT : it->mask;
        if (!Owner(hwnd)) {
          Row& r = rows[static_cast<size_t>(i)];
          if (mask & LVIF_TEXT) {
            // Grows the texts to hold the sub-item; the gaps become empty texts.
            if (r.texts.size() <= static_cast<size_t>(it->iSubItem)) r.texts.resize(static_cast<size_t>(it->iSubItem) + 1);
            r.texts[static_cast<size_t>(it->iSubItem)] =
                it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "";
          }
          if (mask & LVIF_IMAGE) r.image = it->iImage;
          if (mask & LVIF_PARAM) r.param = it->lParam;
        }
        // State changes in either mode go through ChangeState, so notifications and the veto
        // apply.
        if (mask & LVIF_STATE) ChangeState(hwnd, i, it->state, it->stateMask);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      }
      case LVM_GETITEMA: {
        auto* it = reinterpret_cast<LVITEMA*>(lParam);
        // A failure leaves the result 0 and the structure untouched.
        if (!it || it->iItem < 0 || it->iItem >= count) return true;
        FillItem(hwnd, it->iItem, it);
        *result = TRUE;
        return true;
      }
      case LVM_GETITEMTEXTA: {
        auto* it = reinterpret_cast<LVITEMA*>(lParam);
        int i = static_cast<int>(wParam);
        if (!it || i < 0 || i >= count) return true;
        // Overwrites the caller's mask; the result is the length of the copied text.
        it->mask = LVIF_TEXT;
        FillItem(hwnd, i, it);
        *result = it->pszText ? static_cast<LRESULT>(std::strlen(it->pszText)) : 0;
        return true;
      }
      case LVM_DELETEITEM: {
        int i = static_cast<int>(wParam);
        if (Owner(hwnd) || i < 0 || i >= count) return true;
        // The parent is told before the erase, while the item still exists.
        Notify(hwnd, LVN_DELETEITEM, i, 0);
        rows.erase(rows.begin() + i);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      }
      case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm;
        nm.hdr.code = LVN_DELETEALLITEMS;
        nm.iItem = -1;
        // A nonzero reply stops the per-item LVN_DELETEITEM notifications. Both stores and the
        // scroll position are reset either way.
        bool quiet = NotifyParentNm(hwnd, &nm.hdr) != 0;
        if (!quiet) {
          for (int i = 0; i < static_cast<int>(rows.size()); ++i) Notify(hwnd, LVN_DELETEITEM, i, 0);
        }
        rows.clear();
        ownerStates.clear();
        ownerCount = 0;
        top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      }
      case LVM_INSERTCOLUMNA: {
        const auto* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!c) {
          *result = -1;
          return true;
        }
        Column col;
        if (c->mask & LVCF_TEXT && c->pszText) col.text = c->pszText;
        if (c->mask & LVCF_WIDTH) col.width = c->cx;
        if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
        int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(columns.size()));
        columns.insert(columns.begin() + at, col);
        // Sub-item texts at or after the new column move right, for rows whose texts reach that
        // far. The label (at 0) never moves. For example, at 1 turns {"a","b"} into {"a","","b"}.
        for (auto& r : rows) {
          if (at > 0 && static_cast<size_t>(at) <= r.texts.size()) r.texts.insert(r.texts.begin() + at, "");
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = at;
        return true;
      }
      case LVM_SETCOLUMNA:
      case LVM_GETCOLUMNA: {
        auto* c = reinterpret_cast<LVCOLUMNA*>(lParam);
        size_t i = wParam;
        // A null structure or a bad index leaves the result 0.
        if (!c || i >= columns.size()) return true;
        Column& col = columns[i];
        if (msg == LVM_SETCOLUMNA) {
          if (c->mask & LVCF_TEXT && c->pszText) col.text = c->pszText;
          if (c->mask & LVCF_WIDTH) col.width = c->cx;
          if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
          InvalidateRect(hwnd, nullptr, TRUE);
        } else {
          if (c->mask & LVCF_TEXT && c->pszText && c->cchTextMax > 0) {
            CopyItemText(col.text, c->pszText, c->cchTextMax);
          }
          if (c->mask & LVCF_WIDTH) c->cx = col.width;
          if (c->mask & LVCF_FMT) c->fmt = col.fmt;
        }
        *result = TRUE;
        return true;
      }
      case LVM_DELETECOLUMN:
        if (wParam < columns.size()) {
          columns.erase(columns.begin() + static_cast<long>(wParam));
          for (auto& r : rows) {
            // The label (text 0) is never removed, and rows too short for the column are left as
            // they are.
            if (wParam < r.texts.size() && wParam > 0) r.texts.erase(r.texts.begin() + static_cast<long>(wParam));
          }
          *result = TRUE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case LVM_GETCOLUMNWIDTH: *result = wParam < columns.size() ? columns[wParam].width : 0; return true;
      case LVM_SETCOLUMNWIDTH:
        if (wParam < columns.size()) {
          // The width is read as a signed 16-bit value; negative values, the auto-size requests,
          // become 100.
          int w = static_cast<SHORT>(LOWORD(lParam));
          if (w < 0) w = 100;  // auto sizing: a fixed width
          columns[wParam].width = w;
          *result = TRUE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<LVITEMA*>(lParam);
        if (!it) return true;
        int i = static_cast<int>(wParam);
        // Index -1 applies the change to every item in turn, so each one can be vetoed on its own.
        if (i == -1) {
          for (int k = 0; k < count; ++k) ChangeState(hwnd, k, it->state, it->stateMask);
        } else if (i >= 0 && i < count) {
          ChangeState(hwnd, i, it->state, it->stateMask);
        }
        *result = TRUE;
        return true;
      }
      case LVM_GETITEMSTATE: {
        int i = static_cast<int>(wParam);
        *result = i >= 0 && i < count ? StateOf(hwnd, i) & static_cast<UINT>(lParam) : 0;
        return true;
      }
      case LVM_GETNEXTITEM: {
        int start = static_cast<int>(wParam);
        // Only the low byte is tested. The search starts after wParam, so -1 starts at item 0, and
        // LVNI_ALL matches the next item whatever its state.
        UINT flags = static_cast<UINT>(lParam) & 0xFF;
        *result = -1;
        for (int k = start + 1; k < count; ++k) {
          UINT s = StateOf(hwnd, k);
          if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (s & LVIS_SELECTED)) ||
              ((flags & LVNI_FOCUSED) && (s & LVIS_FOCUSED))) {
            *result = k;
            break;
          }
        }
        return true;
      }
      case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (int k = 0; k < count; ++k) n += (StateOf(hwnd, k) & LVIS_SELECTED) ? 1 : 0;
        *result = n;
        return true;
      }
      case LVM_SORTITEMS: {
        auto cmp = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!cmp || Owner(hwnd)) return true;
        LPARAM sortParam = static_cast<LPARAM>(wParam);
        // Rows move whole, state included. The sort is stable, so rows the callback calls equal
        // keep their order.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Row& a, const Row& b) { return cmp(a.param, b.param, sortParam) < 0; });
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      }
      case LVM_FINDITEMA: {
        const auto* f = reinterpret_cast<const LVFINDINFOA*>(lParam);
        *result = -1;
        if (!f) return true;
        // The search starts after wParam. LVFI_PARAM never matches in owner-data lists; otherwise
        // a hit is a label equal to psz, ignoring case.
        for (int k = static_cast<int>(wParam) + 1; k < count; ++k) {
          bool hit = (f->flags & LVFI_PARAM) ? !Owner(hwnd) && rows[static_cast<size_t>(k)].param == f->lParam
                                             : f->psz && tqv::text::EqualsNoCase(TextOfItem(hwnd, k, 0), f->psz);
          if (hit) {
            *result = k;
            break;
          }
        }
        return true;
      }
      case LVM_ENSUREVISIBLE: {
        int i = static_cast<int>(wParam);
        RECT c;
        GetClientRect(hwnd, &c);
        // top moves as little as needed: with 10 rows a page, top 0 and i 15, top becomes 6.
        // Nothing is redrawn here.
        int per = std::max<int>(1, (c.bottom - kHeaderHeight) / kItemHeight);
        if (i < top) top = i;
        if (i >= top + per) top = i - per + 1;
        *result = TRUE;
        return true;
      }
      case LVM_GETTOPINDEX: *result = top; return true;
      case LVM_GETCOUNTPERPAGE: {
        RECT c;
        GetClientRect(hwnd, &c);
        *result = std::max<int>(1, (c.bottom - kHeaderHeight) / kItemHeight);
        return true;
      }
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = exStyle;
        // A zero mask changes every bit.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        exStyle = (exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        *result = old;
        return true;
      }
      case LVM_GETEXTENDEDLISTVIEWSTYLE: *result = exStyle; return true;
      case LVM_SETIMAGELIST: {
        // Any value other than LVSIL_SMALL goes to slot 0. The previous handle is returned, and
        // the list does not destroy either one.
        size_t which = wParam == LVSIL_SMALL ? 1 : 0;
        HIMAGELIST old = images[which];
        images[which] = reinterpret_cast<HIMAGELIST>(lParam);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
      }
      case LVM_GETIMAGELIST: *result = reinterpret_cast<LRESULT>(images[wParam == LVSIL_SMALL ? 1 : 0]); return true;
      case LVM_SETBKCOLOR: bk = static_cast<COLORREF>(lParam); *result = TRUE; return true;
      case LVM_SETTEXTCOLOR: fg = static_cast<COLORREF>(lParam); *result = TRUE; return true;
      // Accepted, but the colour is not kept.
      case LVM_SETTEXTBKCOLOR: *result = TRUE; return true;
      case LVM_UPDATE:
      case LVM_REDRAWITEMS:
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int i = static_cast<int>(wParam);
        if (!r || i < 0 || i >= count) return true;
        RECT c;
        GetClientRect(hwnd, &c);
        int first = Report(hwnd) ? kHeaderHeight : 0;
        *r = RECT{0, first + (i - top) * kItemHeight, c.right, first + (i - top + 1) * kItemHeight};
        *result = TRUE;
        return true;
      }
      case LVM_HITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return true;
        int i = RowAt(hwnd, info->pt.y);
        // Only y is tested; the header and the space past the last row both report -1.
        info->iItem = i >= 0 ? i : -1;
        info->flags = i >= 0 ? LVHT_ONITEM : 0;
        *result = info->iItem;
        return true;
      }
      case kMsgPick:
        // Selects just this row, then tells the parent as a click would.
        Pick(hwnd, static_cast<int>(wParam), false);
        {
          NMHDR hdr;
          hdr.code = NM_CLICK;
          NotifyParentNm(hwnd, &hdr);
        }
        *result = TRUE;
        return true;
      case kMsgClickColumn: Notify(hwnd, LVN_COLUMNCLICK, -1, static_cast<int>(wParam)); return true;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN: {
        // The focus is taken before any notification goes out.
        SetFocus(hwnd);
        int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
        int i = RowAt(hwnd, y);
        if (i == -2) {
          // A press on a divider widens or narrows the column before it as
          // the mouse moves; elsewhere on a title it is the column's click.
          if (msg == WM_LBUTTONDOWN && (sizing = DividerAt(x, &sizingLeft)) >= 0) {
            SetCapture(hwnd);
            SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
          } else if (msg == WM_LBUTTONDOWN && ColumnAt(x) >= 0) {
            Notify(hwnd, LVN_COLUMNCLICK, -1, ColumnAt(x));
          }
          return true;
        }
        // Ctrl adds to the selection unless the list is single-select. A press below the rows
        // still sends the click notification.
        if (i >= 0) Pick(hwnd, i, (wParam & MK_CONTROL) && !(StyleOf(hwnd) & LVS_SINGLESEL));
        NMHDR hdr;
        hdr.code = msg == WM_RBUTTONDOWN ? NM_RCLICK : (msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
        NotifyParentNm(hwnd, &hdr);
        return true;
      }
      case WM_MOUSEMOVE:
        if (sizing >= 0 && static_cast<size_t>(sizing) < columns.size()) {
          // The width follows the mouse from the column's left edge, never below 0. For example,
          // left 100 and x 160 give 60.
          const int width = std::max(0, static_cast<SHORT>(LOWORD(lParam)) - sizingLeft);
          if (width != columns[static_cast<size_t>(sizing)].width) {
            columns[static_cast<size_t>(sizing)].width = width;
            InvalidateRect(hwnd, nullptr, TRUE);
          }
        }
        return true;
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED:
        // Losing the capture also ends a drag. Only the button release counts as handled; the
        // capture change goes on to default handling.
        if (sizing >= 0) {
          sizing = -1;
          if (msg == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
        }
        return msg == WM_LBUTTONUP;
      case WM_KEYDOWN: {
        NMKEY key;
        key.hdr.code = LVN_KEYDOWN;
        key.nVKey = static_cast<UINT>(wParam);
        NotifyParentNm(hwnd, &key.hdr);
        int cur = -1;
        for (int k = 0; k < count; ++k) {
          // The last focused item is the current one, or -1 if there is none.
          if (StateOf(hwnd, k) & LVIS_FOCUSED) cur = k;
        }
        // As the list box moves: the arrows by one, the page keys by a page
        // less a row, Home and End to the ends (from no row too).
        RECT c;
        GetClientRect(hwnd, &c);
        // If 10 rows fit, a page is 9; it is never less than 1.
        const int page = std::max(1, static_cast<int>((c.bottom - (Report(hwnd) ? kHeaderHeight : 0)) / kItemHeight) - 1);
        int to = -1;
        switch (wParam) {
          // In an empty list every key gives -1, so nothing moves. From no row, both Down and Up
          // go to row 0.
          case VK_DOWN: to = std::min(cur + 1, count - 1); break;
          case VK_UP: to = std::max(cur - 1, 0); break;
          case VK_NEXT: to = std::min(std::max(cur, 0) + page, count - 1); break;
          case VK_PRIOR: to = std::max(cur - page, 0); break;
          case VK_HOME: to = 0; break;
          case VK_END: to = count - 1; break;
          default: break;
        }
        if (to >= 0) {
          // Scrolls first, so the picked row is on screen when the parent hears of it.
          SendMessageA(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(to), FALSE);
          Pick(hwnd, to, false);
        }
        return true;
      }
      case WM_MOUSEWHEEL: {
        // Three rows a notch, as far as the last page.
        int notches = static_cast<SHORT>(HIWORD(wParam)) / 120;
        RECT c;
        GetClientRect(hwnd, &c);
        int per = std::max<int>(1, (c.bottom - (Report(hwnd) ? kHeaderHeight : 0)) / kItemHeight);
        int next = std::clamp(top - notches * 3, 0, std::max(0, count - per));
        if (next != top) {
          top = next;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        *result = 0;
        return true;
      }
      case WM_GETDLGCODE: *result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, bk);
    int y = 0;
    bool report = Report(hwnd);
    if (report && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER)) {
      int x = 0;
      for (const auto& c : columns) {
        RECT h{x, 0, x + c.width, kHeaderHeight};
        x += c.width;
        // x moves on before the skip, so the next column keeps its place.
        if (c.width <= 0) continue;  // a hidden column
        FillSolid(hdc, h, GetSysColor(COLOR_BTNFACE));
        Raised(hdc, h);
        UINT fmt = kCellFormat;
        if (c.fmt == LVCFMT_RIGHT) fmt |= DT_RIGHT;
        if (c.fmt == LVCFMT_CENTER) fmt |= DT_CENTER;
        CellText(hdc, RECT{h.left + 4, h.top, h.right - 4, h.bottom}, c.text, fmt, RGB(0, 0, 0));
      }
      y = kHeaderHeight;
    }
    int count = Count(hwnd);
    // The row with the focus mark (among the rows shown): the focused item,
    // else the first selected one, else the first (the first row's place
    // in an empty list).
    int marked = -1;
    if (HasFocus(hwnd) && count == 0) {
      FocusMark(hdc, RECT{0, y, r.right, y + kItemHeight});
    } else if (HasFocus(hwnd)) {
      // One more row than fits whole, for a partly shown row at the bottom.
      int shown = std::max(1, static_cast<int>((r.bottom - y) / kItemHeight) + 1);
      int last = std::min(count, top + shown);
      for (int k = top; k < last && marked < 0; ++k) {
        if (StateOf(hwnd, k) & LVIS_FOCUSED) marked = k;
      }
      for (int k = top; k < last && marked < 0; ++k) {
        if (StateOf(hwnd, k) & LVIS_SELECTED) marked = k;
      }
      // Row 0 is the fallback only when it is on screen.
      if (marked < 0 && top == 0) marked = 0;
    }
    RECT markRow{};
    int rowsWidth = 0;
    for (const auto& c : columns) rowsWidth += c.width;
    for (int i = top; i < count && y < r.bottom; ++i, y += kItemHeight) {
      // In report mode the mark spans the columns, not the whole client width.
      if (i == marked) markRow = RECT{0, y, report && rowsWidth > 0 ? std::min<LONG>(rowsWidth, r.right) : r.right, y + kItemHeight};
      bool sel = (StateOf(hwnd, i) & LVIS_SELECTED) != 0;
      RECT row{0, y, r.right, y + kItemHeight};
      // The parent draws the whole row, as wide as all the columns together, and the control draws
      // nothing more for it.
      if (report && (StyleOf(hwnd) & LVS_OWNERDRAWFIXED)) {
        int w = 0;
        for (const auto& c : columns) w += c.width;
        OwnerDraw(hwnd, hdc, ODT_LISTVIEW, static_cast<UINT>(i), (sel ? ODS_SELECTED : 0) | (i == marked ? ODS_FOCUS : 0),
                  RECT{0, y, w, y + kItemHeight},
                  Owner(hwnd) ? 0 : static_cast<ULONG_PTR>(rows[static_cast<size_t>(i)].param));
        continue;
      }
      // Without full-row select, report mode highlights only the first column.
      if (sel) FillSolid(hdc, (exStyle & LVS_EX_FULLROWSELECT) || !report ? row : RECT{0, y, report && !columns.empty() ? columns[0].width : r.right, y + kItemHeight}, GetSysColor(COLOR_HIGHLIGHT));
      if (!report) {
        Text(hdc, RECT{4, y, r.right, y + kItemHeight}, TextOfItem(hwnd, i, 0), kCellFormat,
             sel ? RGB(255, 255, 255) : fg);
        continue;
      }
      int x = 0;
      for (size_t c = 0; c < columns.size(); ++c) {
        RECT cell{x + 4, y, x + columns[c].width - 4, y + kItemHeight};
        int xi = cell.left;
        // Only the small list is drawn, in column 0; owner-data rows always use image 0, and 18
        // pixels are kept for it.
        if (c == 0 && images[1]) {
          ImageList_Draw(images[1], Owner(hwnd) ? 0 : rows[static_cast<size_t>(i)].image, hdc, xi, y, ILD_TRANSPARENT);
          cell.left += 18;
        }
        UINT fmt = kCellFormat;
        if (columns[c].fmt == LVCFMT_RIGHT) fmt |= DT_RIGHT;
        if (columns[c].fmt == LVCFMT_CENTER) fmt |= DT_CENTER;
        // Selected rows show white text only in the highlighted part.
        bool white = sel && (c == 0 || (exStyle & LVS_EX_FULLROWSELECT));
        CellText(hdc, cell, TextOfItem(hwnd, i, static_cast<int>(c)), fmt, white ? RGB(255, 255, 255) : fg);
        x += columns[c].width;
      }
      // Each row gets a bottom line as wide as its cells, and a line one pixel inside each
      // column's right edge.
      if (exStyle & LVS_EX_GRIDLINES) {
        HPEN grid = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
        HGDIOBJ old = SelectObject(hdc, grid);
        MoveToEx(hdc, 0, y + kItemHeight - 1, nullptr);
        LineTo(hdc, x, y + kItemHeight - 1);
        int cx = 0;
        for (const auto& c : columns) {
          cx += c.width;
          MoveToEx(hdc, cx - 1, y, nullptr);
          LineTo(hdc, cx - 1, y + kItemHeight);
        }
        SelectObject(hdc, old);
        DeleteObject(grid);
      }
    }
    // Drawn last so that no row covers it.
    if (marked >= 0) FocusMark(hdc, markRow, (StateOf(hwnd, marked) & LVIS_SELECTED) != 0);
  }
  std::string Describe(HWND hwnd) const override {
    // For example, "items=3 columns=2 selected=0,2".
    std::string s = "items=" + std::to_string(Count(hwnd)) + " columns=" + std::to_string(columns.size());
    std::string sel;
    for (int k = 0; k < Count(hwnd); ++k) {
      if (StateOf(hwnd, k) & LVIS_SELECTED) sel += (sel.empty() ? "" : ",") + std::to_string(k);
    }
    if (!sel.empty()) s += " selected=" + sel;
    return s;
  }
};

}  // namespace

void RegisterListView() {
  // Each window of this class gets a new ListView, with COLOR_WINDOW as its background.
  RegisterControlClass(
      WC_LISTVIEWA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<ListView>(); }, COLOR_WINDOW,
      {LVM_INSERTITEMA, LVM_SETITEMA, LVM_SETITEMTEXTA, LVM_GETITEMA, LVM_GETITEMTEXTA, LVM_INSERTCOLUMNA,
       LVM_SETCOLUMNA, LVM_GETCOLUMNA, LVM_SETITEMSTATE, LVM_SORTITEMS, LVM_FINDITEMA, LVM_GETITEMRECT,
       LVM_HITTEST});
}

}  // namespace tqv::ui::detail
