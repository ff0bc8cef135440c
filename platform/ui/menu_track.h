#pragma once
// Menus a person uses on the display (internal to platform/ui): the menu
// bar's items, pop-up menus as windows of their own and the modal loop that
// tracks them while they are open. Used only when the display is active;
// without it menus answer as the automation says (menus.cpp).
#include <string>
#include <vector>

#include "platform/ui/model.h"

namespace tqv::ui::detail {

// The menu bar of a top-level window as the frame draws it: each shown
// item's rectangle in the window's coordinates, its position in the menu,
// flags and text without "&" markers; dc measures (null: a DC of its own).
struct BarItem {
  RECT rect{};
  int position = 0;
  UINT flags = 0;
  std::string text;   // without "&" markers
  std::string label;  // as the menu has it, drawn with its mnemonic underlined
};
std::vector<BarItem> LayOutMenuBar(HWND root, HDC dc);
// The bar item at a point of the window (window coordinates), or -1.
int MenuBarItemAt(HWND root, POINT windowPoint);
// The position of the bar item whose menu is open, or -1.
int OpenMenuBarItem(HWND root);
// The position of the bar item whose mnemonic is the letter, or -1.
int MenuBarMnemonic(HWND root, char letter);

// The layout of an open menu's window, shared by its drawing and its hit
// tests (client coordinates): each item's row (as wide as the menu; a
// separator's is low), the column of the item texts and the column of the
// accelerators (the part after a TAB, left-aligned, or after the right-align
// mark, right-aligned; as wide as the widest of the menu), and the window's
// size with its border. A row holds its text's whole line: ascent, descent
// and the mnemonic's underline. dc measures (null: a DC of its own with the
// menu font); every text gets the room it takes as drawn.
struct MenuLayout {
  std::vector<RECT> rows;
  int textLeft = 0, textRight = 0;
  int accelLeft = 0, accelRight = 0;
  SIZE window{};
};
MenuLayout LayOutMenu(const std::vector<MenuItem>& items, HDC dc);

// Opens the bar's item (its position; -1: the first one) under it and
// tracks the menu until the person picks (WM_COMMAND posted to root) or
// closes it. Opened from the keyboard, the menu's first item is highlighted,
// so Enter picks it.
void TrackMenuBar(HWND root, int position, bool fromKeyboard);
// A menu of this thread is open (its loop runs).
bool MenuTracking();
// A pop-up menu at the screen point; the picked command, 0 when closed.
// WM_INITMENUPOPUP and WM_MENUSELECT go to the owner on the way.
UINT TrackPopupOnDisplay(HMENU menu, UINT flags, int x, int y, HWND owner);
// Opens the window's system menu (GetSystemMenu: the toolkit's entries and
// those the program added) under the left end of its caption and tracks it;
// the picked entry comes back to root as WM_SYSCOMMAND. From the keyboard
// (Alt+Space) its first entry is highlighted.
void TrackSystemMenu(HWND root, bool fromKeyboard);
// The system menu's Restore, Move, Size, Minimize and Maximize enabled as
// the window's state and styles allow (menus.cpp; as the menu opens).
void SetSystemMenuStates(HWND root, HMENU menu);
// The private message that opens a bar item (wParam its position, -1 the
// first; lParam 1 when the keyboard opens it), posted so that the rest of
// the input that opened it is handled first.
inline constexpr UINT kMsgOpenMenuBar = 0x4311;

void RegisterMenuWindowClass();

}  // namespace tqv::ui::detail
