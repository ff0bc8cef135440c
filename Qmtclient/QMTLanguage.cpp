/*
 * Renames items of an attached window's menu bar by position. Each Modify call fetches the bar
 * through MenuBar, walks down with GetSubMenu, rewrites the item with ModifyMenuA while keeping
 * its popup or identifier, and lets Done redraw the bar only when the change took. Without
 * SetWindow first, every call returns 0.
 */
#include "Qmtclient/QMTLanguage.h"

namespace qmt {

int CQMTLanguage::SetWindow(HWND window) {
  m_window = window;
  return 1;
}

HMENU CQMTLanguage::MenuBar() {
  m_menu = GetMenu(m_window);
  if (!m_menu) MessageBoxA(nullptr, "Window has no menu", "ERROR", MB_OK);
  return m_menu;
}

int CQMTLanguage::Done(BOOL changed) {
  if (!changed) return 0;
  DrawMenuBar(m_window);
  return 1;
}

int CQMTLanguage::ChangeInnerItem(HMENU menu, int item, const std::string& text) {
  if (!menu || GetMenuItemCount(menu) <= 0) return 0;
  const UINT id = GetMenuItemID(menu, item);
  if (id == 0) return 0;  // a separator (or nothing there)
  HMENU popup = GetSubMenu(menu, item);
  // This runs before the -1 test because GetMenuItemID also gives -1 for an item that opens a
  // popup.
  if (popup) return Done(ModifyMenuA(menu, UINT(item), MF_BYPOSITION | MF_STRING | MF_POPUP, UINT_PTR(popup), text.c_str()));
  if (id == static_cast<UINT>(-1)) return 0;  // no item at that position
  return Done(ModifyMenuA(menu, UINT(item), MF_BYPOSITION | MF_STRING, id, text.c_str()));
}

int CQMTLanguage::ModifyMenuItem(int position, const std::string& text) {
  if (!m_window) return 0;
  HMENU bar = MenuBar();
  if (!bar || GetMenuItemCount(bar) <= 0) return 0;
  HMENU popup = GetSubMenu(bar, position);
  if (popup)
    return Done(ModifyMenuA(bar, UINT(position), MF_BYPOSITION | MF_STRING | MF_POPUP, UINT_PTR(popup), text.c_str()));
  // A top-level item without a popup is rewritten with identifier 0.
  return Done(ModifyMenuA(bar, UINT(position), MF_BYPOSITION | MF_STRING, 0, text.c_str()));
}

int CQMTLanguage::ModifySubMenuItem(int position, int item, const std::string& text) {
  if (!m_window) return 0;
  HMENU bar = MenuBar();
  if (!bar) return 0;
  return ChangeInnerItem(GetSubMenu(bar, position), item, text);
}

int CQMTLanguage::ModifySubSubMenuItem(int position, int item, int innerItem, const std::string& text) {
  if (!m_window) return 0;
  HMENU bar = MenuBar();
  if (!bar) return 0;
  // A null from either GetSubMenu reaches ChangeInnerItem, which returns 0 for it.
  return ChangeInnerItem(GetSubMenu(GetSubMenu(bar, position), item), innerItem, text);
}

}  // namespace qmt
