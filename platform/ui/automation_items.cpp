// The automation's read-back of the items of list-like controls.
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/automation_input.h"
#include "platform/ui/model.h"

namespace tqv::ui::automation {
namespace {

using detail::ClassIs;
using detail::TextOf;

// Error returns such as LB_ERR (-1) become 0, so the loops that use this count run no times.
int Count(HWND hwnd, UINT msg) { return std::max(0, static_cast<int>(SendMessageA(hwnd, msg, 0, 0))); }

std::vector<Item> ListBoxItems(HWND list) {
  std::vector<Item> out;
  for (int i = 0, n = Count(list, LB_GETCOUNT); i < n; ++i) {
    // The buffer is the reported length plus one for the terminator, and a negative length counts
    // as 0. Resizing to strlen drops everything from the first NUL on.
    std::string text(static_cast<size_t>(std::max<LRESULT>(0, SendMessageA(list, LB_GETTEXTLEN, i, 0))) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    // LB_GETSEL is positive for a selected item, 0 for one that is not, and negative on error.
    out.push_back(Item{SendMessageA(list, LB_GETSEL, i, 0) > 0, {text}});
  }
  return out;
}

std::vector<Item> ComboItems(HWND combo) {
  std::vector<Item> out;
  // Only the current selection is marked; CB_GETCURSEL gives -1 when there is none, so then no
  // item is marked.
  int cur = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  for (int i = 0, n = Count(combo, CB_GETCOUNT); i < n; ++i) {
    std::string text(static_cast<size_t>(std::max<LRESULT>(0, SendMessageA(combo, CB_GETLBTEXTLEN, i, 0))) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    out.push_back(Item{i == cur, {text}});
  }
  return out;
}

// A pre-order walk: each item's path is prefix plus its text, and its children get that path plus
// "\". Items deeper than 64 levels are not listed. Only the caret item is marked selected.
void TreeItems(HWND tree, HTREEITEM first, const std::string& prefix, HTREEITEM caret, int depth,
               std::vector<Item>* out) {
  for (HTREEITEM item = first; item && depth < 64; item = detail::NextTreeItem(tree, TVGN_NEXT, item)) {
    std::string path = prefix + detail::TreeItemText(tree, item);
    out->push_back(Item{item == caret, {path}});
    TreeItems(tree, detail::NextTreeItem(tree, TVGN_CHILD, item), path + "\\", caret, depth + 1, out);
  }
}

std::vector<Item> ListViewItems(HWND lv) {
  int columns = 0;
  // Columns are counted by asking for each one until the request fails, up to 256.
  for (; columns < 256; ++columns) {
    LVCOLUMNA c;
    if (!SendMessageA(lv, LVM_GETCOLUMNA, static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(&c))) break;
  }
  std::vector<Item> out;
  for (int i = 0, n = Count(lv, LVM_GETITEMCOUNT); i < n; ++i) {
    Item row;
    row.selected = (SendMessageA(lv, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // At least sub-item 0 is read, so a list view without columns still gives each item's text.
    for (int c = 0; c < std::max(columns, 1); ++c) {
      char buf[512] = {};
      LVITEMA it;
      it.iSubItem = c;
      it.pszText = buf;
      it.cchTextMax = sizeof(buf);
      SendMessageA(lv, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
      // The text is taken from it.pszText, not buf, and a null pointer gives "".
      row.columns.push_back(it.pszText ? it.pszText : "");
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<Item> TabItems(HWND tab) {
  std::vector<Item> out;
  int cur = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
  for (int i = 0, n = Count(tab, TCM_GETITEMCOUNT); i < n; ++i) {
    char buf[256] = {};
    TCITEMA it;
    it.mask = TCIF_TEXT;
    it.pszText = buf;
    it.cchTextMax = sizeof(buf);
    SendMessageA(tab, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&it));
    out.push_back(Item{i == cur, {buf}});
  }
  return out;
}

// Separators and buttons that TB_GETBUTTON cannot return are skipped, so the positions in the
// result can differ from the button indices. The columns are the command as a decimal number and
// the tool tip.
std::vector<Item> ToolbarItems(HWND toolbar) {
  std::vector<Item> out;
  for (int i = 0, n = Count(toolbar, TB_BUTTONCOUNT); i < n; ++i) {
    TBBUTTON b;
    if (!SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & TBSTYLE_SEP)) continue;
    out.push_back(Item{(b.fsState & TBSTATE_CHECKED) != 0,
                       {std::to_string(b.idCommand), ToolTipText(toolbar, b.idCommand)}});
  }
  return out;
}

std::vector<Item> StatusBarItems(HWND bar) {
  std::vector<Item> out;
  int rights[256] = {};
  // The count is capped at 256 so that the right edges fit in rights.
  const int parts = std::min(256, Count(bar, SB_GETPARTS));
  SendMessageA(bar, SB_GETPARTS, static_cast<WPARAM>(parts), reinterpret_cast<LPARAM>(rights));
  RECT client{};
  GetClientRect(bar, &client);
  for (int i = 0, left = 0; i < parts; ++i) {
    // An edge of -1 means the part reaches the bar's right side, so the client width is used. Each
    // width is this edge minus the previous one: edges {100, 250, -1} on a bar 400 wide give 100,
    // 150 and 150.
    const int right = rights[i] < 0 ? static_cast<int>(client.right) : rights[i];
    // The low word of SB_GETTEXTLENGTH is the text length; the high word holds the drawing type.
    const int length = LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(i), 0));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    out.push_back(Item{false, {text, std::to_string(right - left)}});
    left = right;
  }
  return out;
}

}  // namespace

// Up to 256 column titles are joined with TABs, each cut to 255 characters; a list view without
// columns gives "".
std::string ReadText(HWND hwnd) {
  if (!ClassIs(hwnd, WC_LISTVIEWA)) return TextOf(hwnd);
  std::string titles;
  for (int column = 0; column < 256; ++column) {
    char buf[256] = {};
    LVCOLUMNA c;
    c.mask = LVCF_TEXT;
    c.pszText = buf;
    c.cchTextMax = sizeof(buf);
    if (!SendMessageA(hwnd, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c))) break;
    if (column > 0) titles += '\t';
    titles += buf;
  }
  return titles;
}

// The class decides which reader runs. A tree is walked from its first root item with the caret
// item as the selected one.
std::vector<Item> Items(HWND control) {
  if (ClassIs(control, WC_LISTBOXA)) return ListBoxItems(control);
  if (ClassIs(control, WC_COMBOBOXA)) return ComboItems(control);
  if (ClassIs(control, WC_LISTVIEWA)) return ListViewItems(control);
  if (ClassIs(control, WC_TABCONTROLA)) return TabItems(control);
  if (ClassIs(control, TOOLBARCLASSNAMEA)) return ToolbarItems(control);
  if (ClassIs(control, STATUSCLASSNAMEA)) return StatusBarItems(control);
  if (ClassIs(control, WC_TREEVIEWA)) {
    std::vector<Item> out;
    TreeItems(control, detail::NextTreeItem(control, TVGN_ROOT, nullptr), "",
              detail::NextTreeItem(control, TVGN_CARET, nullptr), 0, &out);
    return out;
  }
  return {};
}

}  // namespace tqv::ui::automation
