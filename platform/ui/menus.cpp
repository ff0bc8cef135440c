// Menus (bars and pop-ups), pop-up tracking answered by the automation, and
// accelerator tables.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/text/codepage.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/model.h"

namespace tqv::ui::detail {
namespace {

// A menu's record: whether it was made as a pop-up and its items in display order. A sub-menu is
// not nested here; an item refers to it by handle in MenuItem.popup, and it has its own entry in
// Tables::menus.
struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

// Holds every menu, accelerator table, registered name and system menu of the process, guarded by
// mu. Menu and accelerator handles both take the current value of next, which then advances by 4,
// so no two live handles share a value across the two maps.
struct Tables {
  std::mutex mu;
  std::map<HMENU, std::shared_ptr<Menu>> menus;
  std::map<HACCEL, std::vector<ACCEL>> accels;
  std::map<std::string, std::vector<ACCEL>> namedAccels;
  std::map<std::string, std::function<HMENU()>> namedMenus;
  std::map<HWND, HMENU> systemMenus;
  std::uintptr_t next = 0x51000;
};
// Created on first use and never freed, so calls made while static objects are being destroyed
// still find the tables.
Tables& T() {
  static Tables* t = new Tables;
  return *t;
}

// Returns a shared_ptr copied under the lock, so the caller keeps the Menu alive even if
// DestroyMenu erases its entry meanwhile; an unknown handle gives null.
std::shared_ptr<Menu> Find(HMENU h) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto it = T().menus.find(h);
  return it == T().menus.end() ? nullptr : it->second;
}

HMENU Make(bool popup) {
  std::lock_guard<std::mutex> lock(T().mu);
  HMENU h = reinterpret_cast<HMENU>(T().next);
  T().next += 4;
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  T().menus[h] = m;
  return h;
}

// Finds an item by command (searching sub-menus) or by position.
MenuItem* Locate(HMENU h, UINT item, UINT flags, std::shared_ptr<Menu>* owner, size_t* index) {
  // An unknown handle, including a sub-menu handle already destroyed, ends this branch of the
  // search with null.
  auto m = Find(h);
  if (!m) return nullptr;
  // By position only this menu's own items count, with no descent into sub-menus; a position past
  // the end gives null.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // An item with a sub-menu is searched into but never matched by its own id. Sub-menus are
    // searched depth-first, before later items, and the first match wins. For example, with id 100
    // inside the sub-menu at position 0, owner is set to that sub-menu and index to 100's place in
    // it.
    if (it.popup) {
      if (MenuItem* sub = Locate(it.popup, item, flags, owner, index)) return sub;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
  }
  return nullptr;
}

// Only type and state bits are kept; the operation bits are stripped. The text is stored only for
// string items, so a separator, bitmap or owner-drawn item, or a null text, leaves it empty.
MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuItem it;
  it.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP) {
    it.popup = reinterpret_cast<HMENU>(idOrPopup);
  } else {
    it.id = static_cast<UINT>(idOrPopup);
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
  return it;
}

}  // namespace

// Returns a copy of the items, so callers can iterate without the lock while the menu changes.
std::vector<MenuItem> MenuItems(HMENU menu) {
  auto m = Find(menu);
  if (!m) return {};
  return m->items;
}

}  // namespace tqv::ui::detail

using namespace tqv::ui::detail;

HMENU CreateMenu() { return Make(false); }
HMENU CreatePopupMenu() { return Make(true); }

// Sub-menus are destroyed first. The lock is taken only after the recursion, because each nested
// call locks mu itself and std::mutex is not recursive. An unknown handle sets
// ERROR_INVALID_HANDLE.
BOOL DestroyMenu(HMENU menu) {
  auto m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (auto& it : m->items) {
    if (it.popup) DestroyMenu(it.popup);
  }
  std::lock_guard<std::mutex> lock(T().mu);
  T().menus.erase(menu);
  return TRUE;
}

// An unknown handle fails without setting a last error.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  auto m = Find(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  return TRUE;
}

// By command, the new item goes before the found one, in whichever menu holds it, which may be a
// sub-menu. When no item has that command, it is appended to the end of the top menu.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  if (!(flags & MF_BYPOSITION)) {
    std::shared_ptr<Menu> owner;
    size_t index = 0;
    if (!Locate(menu, position, MF_BYCOMMAND, &owner, &index)) return AppendMenuA(menu, flags, idOrPopup, text);
    owner->items.insert(owner->items.begin() + static_cast<long>(index), MakeItem(flags, idOrPopup, text));
    return TRUE;
  }
  auto m = Find(menu);
  if (!m) return FALSE;
  // The position is clamped to the end. For example, position 99 in a three-item menu inserts at
  // index 3.
  size_t at = position >= m->items.size() ? m->items.size() : position;
  m->items.insert(m->items.begin() + static_cast<long>(at), MakeItem(flags, idOrPopup, text));
  return TRUE;
}

// The whole item is replaced, so a checked or grayed state that the new flags don't repeat is
// lost.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuItem* it = Locate(menu, position, flags, nullptr, nullptr);
  if (!it) return FALSE;
  *it = MakeItem(flags, idOrPopup, text);
  return TRUE;
}

// The sub-menu handle is copied before the erase, because erasing invalidates it. DeleteMenu
// destroys that sub-menu; RemoveMenu leaves it alive for the caller to reuse or destroy.
static BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  std::shared_ptr<Menu> owner;
  size_t index = 0;
  MenuItem* it = Locate(menu, position, flags, &owner, &index);
  if (!it) return FALSE;
  HMENU popup = it->popup;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  if (destroy && popup) DestroyMenu(popup);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

// Only the MF_CHECKED bit changes. The previous state of that bit is returned, or 0xFFFFFFFF when
// no item matches.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags, nullptr, nullptr);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  // The range is inclusive, and items are unchecked unless they equal check. For example, first
  // 10, last 12 and check 11 uncheck 10 and 12 and check 11. TRUE is returned even when some ids
  // match nothing.
  for (UINT i = first; i <= last; ++i) CheckMenuItem(menu, i, (flags & MF_BYPOSITION) | (i == check ? MF_CHECKED : 0));
  return TRUE;
}

// The previous grayed/disabled bits are returned. MF_ENABLED is 0, so passing it clears both bits.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags, nullptr, nullptr);
  if (!it) return -1;
  BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int GetMenuItemCount(HMENU menu) {
  auto m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  auto m = Find(menu);
  // Gives -1 for an unknown menu or an out-of-range position, and for an item that opens a
  // sub-menu.
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return it.popup ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  auto m = Find(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<size_t>(position)].popup;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags, nullptr, nullptr);
  if (!it) return static_cast<UINT>(-1);
  UINT state = it->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP | MF_DEFAULT);
  // For a sub-menu item, its item count is put in bits 8 and up. For example, a sub-menu of 5
  // items adds 0x500.
  if (it->popup) state |= static_cast<UINT>(GetMenuItemCount(it->popup)) << 8;
  return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem* it = Locate(menu, item, flags, nullptr, nullptr);
  if (!it) return 0;
  // Without a buffer, the full text length is returned. Otherwise the text is cut to size - 1
  // characters and terminated. For example, "Open" with size 3 copies "Op" and returns 2.
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  int n = std::min<int>(static_cast<int>(it->text.size()), size - 1);
  std::memcpy(buffer, it->text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  UiWindow* m = Model(hwnd);
  if (!m) return FALSE;
  bool had = m->menu != nullptr;
  m->menu = menu;
  // WM_SIZE is sent only when a bar appears or disappears, since only then does the client area
  // change height. Swapping one bar for another skips it.
  if (had != (menu != nullptr)) {
    RECT c;
    GetClientRect(hwnd, &c);
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  return m ? m->menu : nullptr;
}

// Repaints the window without erasing, so the frame redraws the bar.
BOOL DrawMenuBar(HWND hwnd) { return InvalidateRect(hwnd, nullptr, FALSE); }

// revert drops the window's copy and returns null, leaving its sub-menus alone; the next call
// builds the default again. A new menu is built inline rather than through Make, because Make
// would lock mu a second time.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto it = T().systemMenus.find(hwnd);
  if (revert) {
    if (it != T().systemMenus.end()) T().menus.erase(it->second), T().systemMenus.erase(it);
    return nullptr;
  }
  if (it != T().systemMenus.end()) return it->second;
  HMENU h = reinterpret_cast<HMENU>(T().next);
  T().next += 4;
  auto menu = std::make_shared<Menu>();
  menu->popup = true;
  menu->items = {MenuItem{0, static_cast<UINT>(SC_RESTORE), nullptr, "&Restore"},
                 MenuItem{0, static_cast<UINT>(SC_MOVE), nullptr, "&Move"},
                 MenuItem{0, static_cast<UINT>(SC_SIZE), nullptr, "&Size"},
                 MenuItem{0, static_cast<UINT>(SC_MINIMIZE), nullptr, "Mi&nimize"},
                 MenuItem{0, static_cast<UINT>(SC_MAXIMIZE), nullptr, "Ma&ximize"},
                 MenuItem{MF_SEPARATOR, 0, nullptr, ""},
                 MenuItem{0, static_cast<UINT>(SC_CLOSE), nullptr, "&Close\tAlt+F4"}};
  T().menus[h] = menu;
  T().systemMenus[hwnd] = h;
  return h;
}

namespace tqv::ui::detail {
// Example: a maximized window with a minimize box gets Restore and Minimize enabled, and Move,
// Size and Maximize grayed. A minimized one gets Restore and Move enabled only.
void SetSystemMenuStates(HWND root, HMENU menu) {
  DWORD st = StyleOf(root);
  bool iconic = (st & WS_MINIMIZE) != 0, zoomed = (st & WS_MAXIMIZE) != 0;
  auto enable = [&](WPARAM command, bool on) {
    EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(SC_RESTORE, iconic || zoomed);
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, !iconic && !zoomed && (st & WS_THICKFRAME));
  enable(SC_MINIMIZE, !iconic && (st & WS_MINIMIZEBOX));
  enable(SC_MAXIMIZE, !zoomed && (st & WS_MAXIMIZEBOX));
}
}  // namespace tqv::ui::detail

// A queued automation answer is taken first, then a person at the display, and otherwise the menu
// counts as dismissed. items joins the non-separator texts with "|" only for the record.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!Find(menu)) return FALSE;
  if (owner) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  Answer a;
  UINT cmd = 0;
  std::string items;
  for (const auto& it : MenuItems(menu)) {
    if (!(it.flags & MF_SEPARATOR)) items += (items.empty() ? "" : "|") + it.text;
  }
  if (NextAnswer(AnswerKind::PopupMenu, "", &a)) {
    cmd = static_cast<UINT>(a.button);
    UINT state = cmd ? GetMenuState(menu, cmd, MF_BYCOMMAND) : 0;
    // An answer is accepted only if it is 0 (closed) or an existing item that is not grayed or
    // disabled. Any other answer is recorded as invalid and treated as closed.
    bool valid = cmd == 0 || (state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED)));
    RecordShown("PopupMenu", "", items, 0, static_cast<int>(cmd), valid);
    if (!valid) cmd = 0;
  } else if (DisplayActive()) {
    // A person at the display picks (WM_INITMENUPOPUP comes again as the menu opens there).
    cmd = TrackPopupOnDisplay(menu, flags, x, y, owner);
  } else {
    RecordShown("PopupMenu", "", items, 0, 0, false);
    LogAnswer("pop-up menu at " + std::to_string(x) + "," + std::to_string(y) + " dismissed");
  }
  // With TPM_RETURNCMD the command itself is returned, 0 when closed. Otherwise TRUE is returned
  // even when closed, and a picked command is posted to the owner unless TPM_NONOTIFY is set.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(cmd);
  if (cmd && owner && !(flags & TPM_NONOTIFY)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 0), 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*) {
  // The extra parameters are dropped.
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// Accelerators.

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
  // The entries are copied, so the caller's array may be freed. A null or empty array gives no
  // table.
  if (!entries || count <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(T().mu);
  HACCEL h = reinterpret_cast<HACCEL>(T().next);
  T().next += 4;
  T().accels[h] = std::vector<ACCEL>(entries, entries + count);
  return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard<std::mutex> lock(T().mu);
  return T().accels.erase(table) ? TRUE : FALSE;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || !hwnd) return 0;
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !chr) return 0;
  // The entries are copied so the lock is released before SendMessageA, whose handler may call
  // back into these tables.
  std::vector<ACCEL> entries;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto it = T().accels.find(table);
    if (it == T().accels.end()) return 0;
    entries = it->second;
  }
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0,
       alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN;
  for (const auto& e : entries) {
    // A virtual-key entry needs Shift, Ctrl and Alt to match exactly, and WM_SYSKEYDOWN counts as
    // Alt down. A character entry compares only the character and ignores modifiers. The first
    // match wins.
    if (e.fVirt & FVIRTKEY) {
      if (!keyDown || e.key != msg->wParam) continue;
      if (((e.fVirt & FSHIFT) != 0) != shift || ((e.fVirt & FCONTROL) != 0) != ctrl ||
          ((e.fVirt & FALT) != 0) != alt) {
        continue;
      }
    } else {
      if (!chr || e.key != msg->wParam) continue;
    }
    HMENU bar = GetMenu(hwnd);
    if (bar) {
      UINT state = GetMenuState(bar, e.cmd, MF_BYCOMMAND);
      // A match whose command is grayed or disabled on the window's bar is swallowed (returns 1)
      // without a WM_COMMAND. A command absent from the bar is still sent.
      if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    // A high word of 1 in wParam marks the command as coming from an accelerator.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(e.cmd, 1), 0);
    return 1;
  }
  return 0;
}

namespace tqv::ui {
void RegisterAccelerators(LPCSTR name, std::vector<ACCEL> entries) {
  // Integer resource ids become "#" followed by the number, and names are upper-cased, so lookups
  // ignore case. The loaders build the same key. Registering a key again replaces the old entry.
  std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                         : tqv::text::UpperAnsi(name);
  std::lock_guard<std::mutex> lock(T().mu);
  T().namedAccels[key] = std::move(entries);
}
void RegisterMenu(LPCSTR name, std::function<HMENU()> build) {
  std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                         : tqv::text::UpperAnsi(name);
  std::lock_guard<std::mutex> lock(T().mu);
  T().namedMenus[key] = std::move(build);
}
}  // namespace tqv::ui

HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR name) {
  std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                         : tqv::text::UpperAnsi(name);
  std::vector<ACCEL> entries;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto it = T().namedAccels.find(key);
    if (it == T().namedAccels.end()) return nullptr;
    entries = it->second;
  }
  // Each load creates a new table from a copy, so destroying one table leaves the registration
  // intact.
  return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
  std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                         : tqv::text::UpperAnsi(name);
  std::function<HMENU()> build;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto it = T().namedMenus.find(key);
    if (it == T().namedMenus.end()) return nullptr;
    build = it->second;
  }
  // The builder runs after the lock is released, because it calls CreateMenu and AppendMenuA,
  // which lock mu. Each load returns a new menu.
  return build();
}
