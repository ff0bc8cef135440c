// The tree view control.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

// One item of the tree. The TreeView's nodes map owns it, while parent, kids, roots and selected
// hold plain pointers to it, so those pointers are only valid until Delete erases it from the map.
struct Node {
  HTREEITEM handle = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> kids;
  std::string text;
  int image = 0;
  int selImage = 0;
  int children = 0;  // cChildren as given (1 shows a button before there are kids)
  LPARAM param = 0;
  // TVIS_ bit flags. The selected and expanded bits are read directly by Select, Expand and
  // painting. A new item gets its selected bit cleared in Insert.
  UINT state = 0;
};

struct TreeView : Control {
  // Keyed by handle, this map owns every item at every depth. Get looks handles up here, so a
  // handle that was deleted or never issued gives null.
  std::map<HTREEITEM, std::unique_ptr<Node>> nodes;
  // Top-level items in display order; every other item sits in its parent's kids.
  std::vector<Node*> roots;
  Node* selected = nullptr;
  HIMAGELIST images = nullptr;
  // Pixels per depth level, used for hit testing, item rectangles and painting. TVM_SETINDENT
  // keeps it at 8 or more.
  int indent = 19;
  // Index into VisibleList of the first row shown; row 0 of the client area is vis[top].
  int top = 0;
  // Handle counter. Each insert takes the current value and adds 4, so handles run 0x100, 0x104,
  // 0x108 and are not reused while the control lives.
  std::uintptr_t next = 0x100;

  Node* Get(HTREEITEM h) {
    auto it = nodes.find(h);
    return it == nodes.end() ? nullptr : it->second.get();
  }
  std::vector<Node*>& SiblingsOf(Node* n) { return n->parent ? n->parent->kids : roots; }
  bool Expanded(const Node* n) const { return (n->state & TVIS_EXPANDED) != 0; }
  // A positive cChildren counts as having kids, so an item inserted with cChildren 1 gets a button
  // before any child is added.
  bool HasKids(const Node* n) const { return !n->kids.empty() || n->children > 0; }
  // Depth-first pre-order of the shown rows. Kids of a collapsed item are skipped at every depth.
  // Example: roots A (expanded, kids B, C) and D give A, B, C, D; if A is collapsed they give A,
  // D.
  void Visible(std::vector<Node*>& out, const std::vector<Node*>& level) const {
    for (Node* n : level) {
      out.push_back(n);
      if (Expanded(n)) Visible(out, n->kids);
    }
  }
  // Rebuilt on every call; row lookups, visible-item navigation and painting all index into this
  // list.
  std::vector<Node*> VisibleList() const {
    std::vector<Node*> out;
    Visible(out, roots);
    return out;
  }
  // Number of ancestors, so roots are 0; it multiplies indent for the horizontal position.
  int Depth(const Node* n) const {
    int d = 0;
    for (const Node* p = n->parent; p; p = p->parent) ++d;
    return d;
  }
  void FillItem(const Node* n, UINT mask, TVITEMA* it) const {
    it->hItem = n->handle;
    // Text is copied only when the caller gave a buffer with positive room.
    if (mask & TVIF_TEXT && it->pszText && it->cchTextMax > 0) {
      CopyItemText(n->text, it->pszText, it->cchTextMax);
    }
    if (mask & TVIF_IMAGE) it->iImage = n->image;
    if (mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selImage;
    if (mask & TVIF_PARAM) it->lParam = n->param;
    // A zero stateMask reports every state bit.
    if (mask & TVIF_STATE) it->state = n->state & (it->stateMask ? it->stateMask : 0xFFFFFFFFu);
    // Reports only 0 or 1, not the stored cChildren count.
    if (mask & TVIF_CHILDREN) it->cChildren = HasKids(n) ? 1 : 0;
  }
  void Apply(Node* n, const TVITEMA& it) {
    // A null pointer or the text-callback marker is stored as an empty string.
    if (it.mask & TVIF_TEXT) n->text = it.pszText && it.pszText != LPSTR_TEXTCALLBACKA ? it.pszText : "";
    if (it.mask & TVIF_IMAGE) n->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
    if (it.mask & TVIF_PARAM) n->param = it.lParam;
    if (it.mask & TVIF_CHILDREN) n->children = it.cChildren;
    // Only bits inside stateMask change. Example: state 0110 binary, stateMask 0010, it.state 0
    // gives 0100.
    if (it.mask & TVIF_STATE) n->state = (n->state & ~it.stateMask) | (it.state & it.stateMask);
  }
  // Returns null and inserts nothing when hParent names an unknown item.
  HTREEITEM Insert(const TVINSERTSTRUCTA* ins) {
    Node* parent = (ins->hParent == nullptr || ins->hParent == TVI_ROOT) ? nullptr : Get(ins->hParent);
    if (ins->hParent && ins->hParent != TVI_ROOT && !parent) return nullptr;
    auto node = std::make_unique<Node>();
    Node* n = node.get();
    n->handle = reinterpret_cast<HTREEITEM>(next);
    next += 4;
    n->parent = parent;
    Apply(n, ins->item);
    // Clearing this bit keeps it in step with the selected pointer, which only Select sets.
    n->state &= ~TVIS_SELECTED;
    auto& sib = parent ? parent->kids : roots;
    HTREEITEM after = ins->hInsertAfter;
    if (after == TVI_FIRST) {
      sib.insert(sib.begin(), n);
    } else if (after == TVI_SORT) {
      auto it = std::find_if(sib.begin(), sib.end(),
                             [&](Node* o) { return tqv::text::CompareNoCase(o->text, n->text) > 0; });
      sib.insert(it, n);
    } else if (after == TVI_LAST || after == nullptr) {
      sib.push_back(n);
    } else {
      // An insert-after handle that is not among the siblings appends at the end.
      auto it = std::find_if(sib.begin(), sib.end(), [&](Node* o) { return o->handle == after; });
      sib.insert(it == sib.end() ? sib.end() : it + 1, n);
    }
    // The map takes ownership last; n stays valid because moving the unique_ptr does not move the
    // Node.
    nodes[n->handle] = std::move(node);
    return n->handle;
  }
  // Kids are deleted first, last child first, so each TVN_DELETEITEM goes out while its item and
  // its parent are still in the map. After the erase on the last line, n is freed and callers must
  // not touch it.
  void Delete(HWND hwnd, Node* n) {
    while (!n->kids.empty()) Delete(hwnd, n->kids.back());
    NMTREEVIEWA nm;
    nm.hdr.code = TVN_DELETEITEMA;
    nm.itemOld.hItem = n->handle;
    nm.itemOld.lParam = n->param;
    NotifyParentNm(hwnd, &nm.hdr);
    auto& sib = SiblingsOf(n);
    sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
    // Clearing the selection here sends no selection-change notification.
    if (selected == n) selected = nullptr;
    nodes.erase(n->handle);
  }
  // A selection change: by the program (TVC_UNKNOWN) or a person.
  bool Select(HWND hwnd, Node* n, UINT action) {
    // Reselecting the current item sends nothing and reports success. A null n clears the
    // selection.
    if (n == selected) return true;
    NMTREEVIEWA nm;
    nm.action = action;
    if (selected) FillItem(selected, TVIF_PARAM | TVIF_STATE | TVIF_TEXT, &nm.itemOld);
    nm.itemOld.hItem = selected ? selected->handle : nullptr;
    if (n) FillItem(n, TVIF_PARAM | TVIF_STATE, &nm.itemNew);
    nm.itemNew.hItem = n ? n->handle : nullptr;
    nm.hdr.code = TVN_SELCHANGINGA;
    // A nonzero answer to TVN_SELCHANGING vetoes: nothing changes and false is returned.
    if (NotifyParentNm(hwnd, &nm.hdr)) return false;
    if (selected) selected->state &= ~TVIS_SELECTED;
    selected = n;
    if (n) {
      n->state |= TVIS_SELECTED;
      // Ancestors are opened directly, without expand notifications, so the new selection is in
      // the visible list.
      for (Node* p = n->parent; p; p = p->parent) p->state |= TVIS_EXPANDED;
    }
    nm.hdr.code = TVN_SELCHANGEDA;
    NotifyParentNm(hwnd, &nm.hdr);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  // Only TVE_EXPAND, TVE_COLLAPSE and TVE_TOGGLE are expected in code. Returns false when the item
  // is already in the wanted state or the parent vetoes.
  bool Expand(HWND hwnd, Node* n, WPARAM code, bool notify) {
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !Expanded(n));
    if (expand == Expanded(n)) return false;
    NMTREEVIEWA nm;
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    FillItem(n, TVIF_PARAM | TVIF_STATE, &nm.itemNew);
    if (notify) {
      nm.hdr.code = TVN_ITEMEXPANDINGA;
      if (NotifyParentNm(hwnd, &nm.hdr)) return false;
    }
    if (expand) {
      n->state |= TVIS_EXPANDED;
    } else {
      n->state &= ~TVIS_EXPANDED;
      // If the selection lies anywhere below n, it moves to n, because collapsing would hide it.
      // The walk up stops at the ancestor whose parent is n.
      for (Node* s = selected; s; s = s->parent) {
        if (s->parent == n) {
          Select(hwnd, n, TVC_UNKNOWN);
          break;
        }
      }
    }
    if (notify) {
      // itemNew is filled again so TVN_ITEMEXPANDED carries the new state bits.
      FillItem(n, TVIF_PARAM | TVIF_STATE, &nm.itemNew);
      nm.hdr.code = TVN_ITEMEXPANDEDA;
      NotifyParentNm(hwnd, &nm.hdr);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  Node* AtPoint(POINT p, bool* onButton) {
    auto vis = VisibleList();
    // Example: with top 2, a y in the third band (2*kItemHeight up to 3*kItemHeight-1) gives row
    // 4.
    int row = top + p.y / kItemHeight;
    // p.y is tested on its own because integer division truncates toward zero, so a y of -1 would
    // otherwise map to row top.
    if (p.y < 0 || row < 0 || row >= static_cast<int>(vis.size())) return nullptr;
    Node* n = vis[static_cast<size_t>(row)];
    int x0 = Depth(n) * indent;
    // The button column is [depth*indent, depth*indent+indent); with depth 2 and indent 19 that is
    // x 38 to 56.
    if (onButton) *onButton = p.x >= x0 && p.x < x0 + indent;
    return n;
  }
  // TVGN_ROOT, TVGN_CARET and TVGN_FIRSTVISIBLE ignore n. Every other code needs a known item and
  // gives null without one.
  HTREEITEM NextItem(WPARAM code, Node* n) {
    auto handleOf = [](Node* x) { return x ? x->handle : nullptr; };
    switch (code) {
      case TVGN_ROOT: return roots.empty() ? nullptr : roots.front()->handle;
      case TVGN_CARET: return handleOf(selected);
      case TVGN_FIRSTVISIBLE: {
        auto vis = VisibleList();
        return top < static_cast<int>(vis.size()) ? vis[static_cast<size_t>(top)]->handle : nullptr;
      }
      default: break;
    }
    if (!n) return nullptr;
    auto& sib = SiblingsOf(n);
    // n is found because each node in the map stays in its parent's kids or in roots until Delete
    // removes it.
    auto it = std::find(sib.begin(), sib.end(), n);
    switch (code) {
      case TVGN_NEXT: return it + 1 == sib.end() ? nullptr : (*(it + 1))->handle;
      case TVGN_PREVIOUS: return it == sib.begin() ? nullptr : (*(it - 1))->handle;
      case TVGN_PARENT: return handleOf(n->parent);
      case TVGN_CHILD: return n->kids.empty() ? nullptr : n->kids.front()->handle;
      case TVGN_NEXTVISIBLE:
      case TVGN_PREVIOUSVISIBLE: {
        auto vis = VisibleList();
        auto v = std::find(vis.begin(), vis.end(), n);
        // An item hidden under a collapsed ancestor has no visible neighbours.
        if (v == vis.end()) return nullptr;
        if (code == TVGN_NEXTVISIBLE) return v + 1 == vis.end() ? nullptr : (*(v + 1))->handle;
        return v == vis.begin() ? nullptr : (*(v - 1))->handle;
      }
      default: return nullptr;
    }
  }
  // true means the message was handled here. false passes it on to the default handling.
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      // The result is the new handle, or null when the parent is unknown.
      case TVM_INSERTITEMA:
        *result = reinterpret_cast<LRESULT>(Insert(reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case TVM_DELETEITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        // TVI_ROOT or null empties the whole tree, last root first.
        if (h == TVI_ROOT || h == nullptr) {
          while (!roots.empty()) Delete(hwnd, roots.back());
          *result = TRUE;
        } else if (Node* n = Get(h)) {
          Delete(hwnd, n);
          *result = TRUE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      }
      // The program's expand sends no notifications. kMsgExpandByUser does the same with
      // TVN_ITEMEXPANDING and TVN_ITEMEXPANDED. wParam & 3 keeps the action bits.
      case TVM_EXPAND: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(lParam));
        *result = n && Expand(hwnd, n, wParam & 3, false);
        return true;
      }
      case kMsgExpandByUser: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(lParam));
        *result = n && Expand(hwnd, n, wParam & 3, true);
        return true;
      }
      case TVM_GETNEXTITEM:
        *result = reinterpret_cast<LRESULT>(NextItem(wParam, Get(reinterpret_cast<HTREEITEM>(lParam))));
        return true;
      case TVM_SELECTITEM: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(lParam));
        // An unknown handle gives null here and so clears the selection.
        if (wParam == TVGN_CARET) *result = Select(hwnd, n, TVC_UNKNOWN);
        if (wParam == TVGN_FIRSTVISIBLE && n) {
          auto vis = VisibleList();
          // top becomes the item's index in the visible list; the third visible row gives 2.
          top = static_cast<int>(std::find(vis.begin(), vis.end(), n) - vis.begin());
          *result = TRUE;
        }
        // Accepted without being stored or drawn.
        if (wParam == TVGN_DROPHILITE) *result = TRUE;
        return true;
      }
      // Selects as a mouse click would and sends NM_CLICK, without coordinates. An unknown handle
      // leaves the result 0.
      case kMsgPick: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(lParam));
        if (!n) return true;
        Select(hwnd, n, TVC_BYMOUSE);
        NMHDR hdr;
        hdr.code = NM_CLICK;
        NotifyParentNm(hwnd, &hdr);
        *result = TRUE;
        return true;
      }
      case TVM_GETITEMA: {
        auto* it = reinterpret_cast<TVITEMA*>(lParam);
        Node* n = it ? Get(it->hItem) : nullptr;
        if (n) FillItem(n, it->mask, it);
        *result = n ? TRUE : FALSE;
        return true;
      }
      case TVM_SETITEMA: {
        auto* it = reinterpret_cast<const TVITEMA*>(lParam);
        Node* n = it ? Get(it->hItem) : nullptr;
        if (n) Apply(n, *it);
        *result = n ? TRUE : FALSE;
        // Repaints even when the handle was unknown.
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      }
      // Counts every item, hidden ones included.
      case TVM_GETCOUNT: *result = static_cast<LRESULT>(nodes.size()); return true;
      case TVM_SETIMAGELIST: {
        HIMAGELIST old = images;
        images = reinterpret_cast<HIMAGELIST>(lParam);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
      }
      case TVM_GETIMAGELIST: *result = reinterpret_cast<LRESULT>(images); return true;
      case TVM_GETINDENT: *result = indent; return true;
      // A wParam below 8 gives 8; the result stays 0.
      case TVM_SETINDENT: indent = std::max(8, static_cast<int>(wParam)); return true;
      // Whole rows only: the client height divided by kItemHeight, rounded down.
      case TVM_GETVISIBLECOUNT: {
        RECT c;
        GetClientRect(hwnd, &c);
        *result = c.bottom / kItemHeight;
        return true;
      }
      // Opens ancestors without notifications and leaves top unchanged.
      case TVM_ENSUREVISIBLE: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(lParam));
        if (n) {
          for (Node* p = n->parent; p; p = p->parent) p->state |= TVIS_EXPANDED;
        }
        *result = n ? TRUE : FALSE;
        return true;
      }
      case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return true;
        HTREEITEM h;
        // The item handle arrives in the RECT's first bytes, as in the Win32 message, and the
        // rectangle is then overwritten.
        std::memcpy(&h, r, sizeof(h));
        Node* n = Get(h);
        auto vis = VisibleList();
        auto v = std::find(vis.begin(), vis.end(), n);
        if (!n || v == vis.end()) return true;
        // Relative to top, so rows scrolled above the view give negative y values.
        int row = static_cast<int>(v - vis.begin()) - top;
        RECT c;
        GetClientRect(hwnd, &c);
        *r = RECT{wParam ? Depth(n) * indent + indent : 0, row * kItemHeight, c.right, (row + 1) * kItemHeight};
        *result = TRUE;
        return true;
      }
      case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        Node* n = info ? AtPoint(info->pt, nullptr) : nullptr;
        if (info) {
          info->hItem = n ? n->handle : nullptr;
          // Only TVHT_ONITEM or 0 is reported; the button and label parts are not told apart.
          info->flags = n ? TVHT_ONITEM : 0;
        }
        *result = reinterpret_cast<LRESULT>(n ? n->handle : nullptr);
        return true;
      }
      // Sorts one level only. A null or unknown handle sorts the roots; stable_sort keeps items
      // with equal text in their order.
      case TVM_SORTCHILDREN: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(lParam));
        auto& v = n ? n->kids : roots;
        std::stable_sort(v.begin(), v.end(),
                         [](Node* a, Node* b) { return tqv::text::CompareNoCase(a->text, b->text) < 0; });
        *result = TRUE;
        return true;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN: {
        SetFocus(hwnd);
        // Casting to SHORT keeps negative 16-bit coordinates negative.
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        bool onButton = false;
        Node* n = AtPoint(p, &onButton);
        NMHDR hdr;
        // A right click only notifies; it neither selects nor hit-tests further.
        if (msg == WM_RBUTTONDOWN) {
          hdr.code = NM_RCLICK;
          NotifyParentNm(hwnd, &hdr);
          return true;
        }
        if (!n) return true;
        // A click in the button column toggles without selecting.
        if (onButton && HasKids(n)) {
          Expand(hwnd, n, TVE_TOGGLE, true);
          return true;
        }
        Select(hwnd, n, TVC_BYMOUSE);
        hdr.code = msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK;
        // A double click toggles unless the parent answers NM_DBLCLK with nonzero.
        if (!NotifyParentNm(hwnd, &hdr) && msg == WM_LBUTTONDBLCLK) Expand(hwnd, n, TVE_TOGGLE, true);
        return true;
      }
      case WM_KEYDOWN: {
        NMKEY key;
        key.hdr.code = TVN_KEYDOWN;
        key.nVKey = static_cast<UINT>(wParam);
        // The parent is told first and its answer is ignored; keys then act on the selection.
        NotifyParentNm(hwnd, &key.hdr);
        Node* n = selected;
        if (!n) return true;
        if (wParam == VK_DOWN || wParam == VK_UP) {
          Node* to = Get(NextItem(wParam == VK_DOWN ? TVGN_NEXTVISIBLE : TVGN_PREVIOUSVISIBLE, n));
          if (to) Select(hwnd, to, TVC_BYKEYBOARD);
        } else if (wParam == VK_RIGHT) {
          Expand(hwnd, n, TVE_EXPAND, true);
        } else if (wParam == VK_LEFT) {
          // Left on a collapsed item, a leaf or a vetoed collapse moves the selection to the
          // parent.
          if (!Expand(hwnd, n, TVE_COLLAPSE, true) && n->parent) Select(hwnd, n->parent, TVC_BYKEYBOARD);
        }
        return true;
      }
      case WM_GETDLGCODE: *result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
      // Deleting here makes the parent get TVN_DELETEITEM for every item; returning false lets the
      // default handling go on.
      case WM_DESTROY:
        while (!roots.empty()) Delete(hwnd, roots.back());
        return false;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, RGB(255, 255, 255));
    auto vis = VisibleList();
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
    // Rows are painted from top until y reaches the bottom of the update rectangle.
    for (size_t i = static_cast<size_t>(std::max(0, top)); i < vis.size(); ++i) {
      int y = static_cast<int>(i - static_cast<size_t>(top)) * kItemHeight;
      if (y >= r.bottom) break;
      Node* n = vis[i];
      int x = Depth(n) * indent + 2;
      if (style & TVS_HASLINES) {
        HGDIOBJ old = SelectObject(hdc, dotted);
        MoveToEx(hdc, x + 6, y + kItemHeight / 2, nullptr);
        LineTo(hdc, x + indent - 2, y + kItemHeight / 2);
        SelectObject(hdc, old);
      }
      if ((style & TVS_HASBUTTONS) && HasKids(n)) {
        // A 9-pixel box. The minus stroke is always drawn, and the vertical stroke only when
        // collapsed, which makes a plus.
        RECT b{x + 2, y + 4, x + 11, y + 13};
        FillSolid(hdc, b, RGB(255, 255, 255));
        Frame(hdc, b, RGB(128, 128, 128));
        MoveToEx(hdc, b.left + 2, y + 8, nullptr);
        LineTo(hdc, b.right - 2, y + 8);
        if (!Expanded(n)) {
          MoveToEx(hdc, x + 6, b.top + 2, nullptr);
          LineTo(hdc, x + 6, b.bottom - 2);
        }
      }
      x += indent;
      if (images) {
        ImageList_Draw(images, n == selected ? n->selImage : n->image, hdc, x, y, ILD_TRANSPARENT);
        x += 18;
      }
      // The highlight covers the text width plus 4 pixels, not the whole row.
      RECT tr{x, y, x + tqv::gdi::TextRoom(hdc, n->text) + 4, y + kItemHeight};
      bool sel = n == selected;
      if (sel) FillSolid(hdc, tr, GetSysColor(COLOR_HIGHLIGHT));
      Text(hdc, RECT{tr.left + 2, tr.top, tr.right, tr.bottom}, n->text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
           sel ? RGB(255, 255, 255) : RGB(0, 0, 0));
      if (sel && HasFocus(hwnd)) FocusMark(hdc, tr, true);
    }
    // The pen is made on each paint and deleted after the loop.
    DeleteObject(dotted);
  }
  std::string Describe(HWND) const override {
    std::string s = "items=" + std::to_string(nodes.size());
    if (selected) {
      std::string path = selected->text;
      // Builds the path from root down, joined by backslashes. Example: a root "A" with a selected
      // child "B" gives items=2 selected="A\B".
      for (Node* p = selected->parent; p; p = p->parent) path = p->text + "\\" + path;
      s += " selected=\"" + path + "\"";
    }
    return s;
  }
};

}  // namespace

void RegisterTreeView() {
  // Each window of this class gets its own new TreeView.
  RegisterControlClass(
      WC_TREEVIEWA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<TreeView>(); }, COLOR_WINDOW,
      {TVM_INSERTITEMA, TVM_GETITEMA, TVM_SETITEMA, TVM_GETITEMRECT, TVM_HITTEST});
}

}  // namespace tqv::ui::detail
