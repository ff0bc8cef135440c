// The input half of the automation: the messages a person's actions cause,
// posted and left for the thread's loop.
#include "platform/ui/automation_input.h"

#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

// Packs a client point into a mouse message's lParam, x in the low word and y in the high word.
// Each coordinate is cut to 16 bits, so -1 becomes 0xFFFF, as the system sends it.
LPARAM Point(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// A caption as compared: no "&" markers, no accelerator text after a tab.
std::string Caption(const std::string& text) { return WithoutMnemonic(text.substr(0, text.find('\t'))); }

// GetMenuState returns -1 when there is no such item, so that case counts as not grayed. Both
// MF_GRAYED and MF_DISABLED count as grayed.
bool Grayed(UINT flags) { return flags != static_cast<UINT>(-1) && (flags & (MF_GRAYED | MF_DISABLED)) != 0; }

}  // namespace

// Each "&" is dropped and the character after it is kept as it stands. So "Save &As" gives "Save
// As" and "&&" gives one "&". A lone "&" at the end is kept, because nothing follows it.
std::string WithoutMnemonic(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// Visibility is checked first. The walk then goes up only while a window has WS_CHILD, so it ends
// at the top-level window, which is itself checked. A modal dialog disables its top-level owner,
// so a control inside that owner gets the second message.
std::string WhyNotUsable(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return "hidden";
  for (HWND h = hwnd; h; h = (StyleOf(h) & WS_CHILD) ? GetParent(h) : nullptr) {
    if (!IsWindowEnabled(h)) return h == hwnd ? "disabled" : "in a disabled window (is a modal dialog open?)";
  }
  return "";
}

// Client rectangles start at (0,0), so half of right and bottom is the centre: a 100x31 client
// gives (50,15).
POINT CenterOf(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return POINT{r.right / 2, r.bottom / 2};
}

// The messages are posted, so the click happens when the thread's loop serves them. The button-up
// carries no key flags because no button is held any more.
void PostClick(HWND hwnd, POINT p) {
  PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(p));
  PostMessageA(hwnd, WM_LBUTTONUP, 0, Point(p));
}

// Down, up, WM_LBUTTONDBLCLK, up: the order the system produces for a double click, where the
// second press arrives as the double-click message.
void PostDoubleClick(HWND hwnd, POINT p) {
  PostClick(hwnd, p);
  PostMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, Point(p));
  PostMessageA(hwnd, WM_LBUTTONUP, 0, Point(p));
}

void PostRightClick(HWND hwnd, POINT p) {
  PostMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, Point(p));
  PostMessageA(hwnd, WM_RBUTTONUP, 0, Point(p));
}

// Each level scans the visible children back to front, so the last hit is the front-most one.
// GetWindowRect includes borders, so a point on a child's frame counts as inside it. *point is
// turned into the hit child's client coordinates and the search goes one level deeper, at most 64
// levels.
HWND WindowAtPoint(HWND hwnd, POINT* point) {
  for (int depth = 0; depth < 64; ++depth) {
    HWND hit = nullptr;
    // The front-most visible child under the point.
    for (HWND c : ChildrenBackToFront(hwnd)) {
      if (!IsWindowVisible(c)) continue;
      RECT r;
      GetWindowRect(c, &r);
      POINT screen = *point;
      ClientToScreen(hwnd, &screen);
      if (PtInRect(&r, screen)) hit = c;
    }
    if (!hit) return hwnd;
    ClientToScreen(hwnd, point);
    ScreenToClient(hit, point);
    hwnd = hit;
  }
  return hwnd;
}

// SetFocus takes effect at once, while the characters wait in the queue. Each byte becomes its own
// WM_CHAR with a repeat count of 1. The unsigned char cast keeps bytes of 0x80 and above from
// sign-extending into a huge WPARAM.
void PostTyping(HWND control, const std::string& text) {
  SetFocus(control);
  for (char c : text) PostMessageA(control, WM_CHAR, static_cast<unsigned char>(c), 1);
}

// With Alt, the SYS variants are used. WM_SYSCHAR gets context bit 29 (Alt down) and a repeat
// count of 1, and the key-up gets bits 30 and 31 (was down, now released). A character is sent
// only for Return, Escape, Backspace, Tab and Space, and only without Alt or Control; other keys
// send down and up alone.
void PostKeyMessages(HWND to, int vk, UINT mods) {
  bool alt = (mods & automation::kAlt) != 0;
  PostMessageA(to, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    PostMessageA(to, WM_SYSCHAR, static_cast<WPARAM>(vk), 0x20000001);
  }
  int ch = 0;
  if (vk == VK_RETURN) ch = '\r';
  if (vk == VK_ESCAPE) ch = 0x1B;
  if (vk == VK_BACK) ch = '\b';
  if (vk == VK_TAB) ch = '\t';
  if (vk == VK_SPACE) ch = ' ';
  if (ch && !alt && !(mods & automation::kControl)) PostMessageA(to, WM_CHAR, static_cast<WPARAM>(ch), 1);
  PostMessageA(to, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), static_cast<LPARAM>(0xC0000001u));
}

// The list scrolls only when the item lies above the top. The top index is read again because the
// list may clamp it. The click lands 2 pixels into the item's row: index 5 with top 3 gives y =
// 2*kItemHeight + 2.
bool PostListBoxPick(HWND list, int index) {
  if (index < 0 || index >= static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0))) return false;
  int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  if (index < top) SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  PostClick(list, POINT{4, static_cast<LONG>((index - top) * kItemHeight + 2)});
  return true;
}

// Focus moves at once; the pick itself goes to the combo as a posted kMsgPick carrying the index.
bool PostComboPick(HWND combo, int index) {
  if (index < 0 || index >= static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0))) return false;
  SetFocus(combo);
  PostMessageA(combo, kMsgPick, static_cast<WPARAM>(index), 0);
  return true;
}

bool PostListViewPick(HWND listView, int index) {
  if (index < 0 || index >= static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0))) return false;
  SetFocus(listView);
  PostMessageA(listView, kMsgPick, static_cast<WPARAM>(index), 0);
  return true;
}

// A tree pick carries the item handle in lParam, with wParam unused.
bool PostTreePick(HWND tree, HTREEITEM item) {
  if (!item) return false;
  SetFocus(tree);
  PostMessageA(tree, kMsgPick, 0, reinterpret_cast<LPARAM>(item));
  return true;
}

// Unlike the other picks, a tab pick does not move the focus.
bool PostTabPick(HWND tab, int index) {
  if (index < 0 || index >= static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0))) return false;
  PostMessageA(tab, kMsgPick, static_cast<WPARAM>(index), 0);
  return true;
}

HTREEITEM NextTreeItem(HWND tree, UINT how, HTREEITEM from) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

// Reads into a zeroed 512-byte buffer, so a longer text is cut short and a failed request gives
// "".
std::string TreeItemText(HWND tree, HTREEITEM item) {
  char buf[512] = {};
  TVITEMA it;
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = sizeof(buf);
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return buf;
}

// The path is split at "\" and each part must equal an item's text exactly; the first match at a
// level wins. "A\B" finds root "A", expands it through kMsgExpandByUser (sent, so served now),
// then looks among its children for "B". The loop also runs for an empty last part, so "A\" looks
// for a child of A with empty text.
HTREEITEM FindTreePath(HWND tree, const std::string& path) {
  HTREEITEM parent = nullptr;
  HTREEITEM found = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (parent) SendMessageA(tree, kMsgExpandByUser, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    found = nullptr;
    for (HTREEITEM item = NextTreeItem(tree, parent ? TVGN_CHILD : TVGN_ROOT, parent); item;
         item = NextTreeItem(tree, TVGN_NEXT, item)) {
      if (TreeItemText(tree, item) == part) {
        found = item;
        break;
      }
    }
    if (!found) return nullptr;
    parent = found;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return found;
}

// TB_COMMANDTOINDEX gives -1 for an unknown command. An enabled button is clicked through a posted
// kMsgClickButton.
Posted PostToolbarClick(HWND toolbar, int command) {
  if (SendMessageA(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0) < 0) return Posted::kNotFound;
  if (!SendMessageA(toolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0)) return Posted::kDisabled;
  PostMessageA(toolbar, kMsgClickButton, static_cast<WPARAM>(command), 0);
  return Posted::kDone;
}

namespace {

// Depth first: a submenu is searched before the items after it, and *owner is the menu that
// directly holds the first match.
bool FindMenuItem(HMENU menu, UINT command, HMENU* owner) {
  for (const auto& item : MenuItems(menu)) {
    if (item.popup) {
      if (FindMenuItem(item.popup, command, owner)) return true;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == command) {
      *owner = menu;
      return true;
    }
  }
  return false;
}

}  // namespace

// WM_INITMENU is sent before the lookup, so the program can enable or gray items as when a person
// opens the menu. Only the menu holding the item gets WM_INITMENUPOPUP, with position 0, and that
// menu may be the bar itself. Only then is the grayed state read.
Posted PostMenuCommand(HWND window, UINT command) {
  HMENU bar = GetMenu(window);
  if (!bar) return Posted::kNotFound;
  SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  HMENU owner = nullptr;
  if (!FindMenuItem(bar, command, &owner)) return Posted::kNotFound;
  SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(owner), 0);
  if (Grayed(GetMenuState(owner, command, MF_BYCOMMAND))) return Posted::kDisabled;
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  return Posted::kDone;
}

// Every part but the last matches only submenu items, and the last matches only command items;
// both sides are compared through Caption. Each submenu gets WM_INITMENUPOPUP with its position
// before its items are read on the next pass, so the program's updates are seen. A grayed item
// anywhere on the way stops the pick.
Posted PostMenuPath(HWND window, const std::string& path) {
  HMENU menu = GetMenu(window);
  if (!menu || path.empty()) return Posted::kNotFound;
  SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  size_t start = 0;
  for (;;) {
    size_t end = path.find('|', start);
    std::string part = Caption(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    bool last = end == std::string::npos;
    std::vector<MenuItem> items = MenuItems(menu);
    const MenuItem* hit = nullptr;
    int position = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if ((items[i].flags & MF_SEPARATOR) || (items[i].popup != nullptr) == last) continue;
      if (Caption(items[i].text) == part) {
        hit = &items[i];
        position = static_cast<int>(i);
        break;
      }
    }
    if (!hit) return Posted::kNotFound;
    if (Grayed(hit->flags)) return Posted::kDisabled;
    if (last) {
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(hit->id), 0), 0);
      return Posted::kDone;
    }
    menu = hit->popup;
    SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), position);
    start = end + 1;
  }
}

// The class must be Button, compared case-insensitively; a class name longer than the 32-byte
// buffer is cut and fails the comparison.
int ClicksToCheck(HWND button, bool on, std::string* refusal) {
  char cls[32] = {};
  GetClassNameA(button, cls, sizeof(cls));
  DWORD type = StyleOf(button) & BS_TYPEMASK;
  bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
  bool three = type == BS_3STATE || type == BS_AUTO3STATE;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (!tqv::text::EqualsNoCase(cls, WC_BUTTONA) || !(check || three || radio)) {
    *refusal = "not a check box or radio button";
    return -1;
  }
  int state = static_cast<int>(SendMessageA(button, BM_GETCHECK, 0, 0));
  // Clicking can only turn a radio button on: on needs 1 click when it is unchecked and 0 when
  // checked; off needs 0 when it is already unchecked.
  if (radio) {
    if (!on && state != BST_UNCHECKED) {
      *refusal = "a radio button is cleared by choosing another one";
      return -1;
    }
    return on && state != BST_CHECKED ? 1 : 0;
  }
  if (three) {
    // Unchecked -> checked -> indeterminate -> unchecked.
    int want = on ? BST_CHECKED : BST_UNCHECKED;
    // With BST values 0, 1 and 2, the result is the number of steps around the cycle. From
    // indeterminate (2) to checked (1) gives (1-2+3)%3 = 2: 2→0→1.
    return (want - state + 3) % 3;
  }
  return (state == BST_CHECKED) == on ? 0 : 1;
}

}  // namespace tqv::ui::detail
