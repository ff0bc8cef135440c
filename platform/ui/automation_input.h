#pragma once
// The input half of the automation (internal to platform/ui): the messages
// a person's action causes, posted to the queue of the window's thread and
// not yet served. The in-process automation (automation.h) serves them at
// once; a request from another process (remote_server.cpp) leaves them to
// the thread's own message loop, so that they pass through the program's
// accelerators and dialog keys as a person's input would. Both run on the
// window's thread.
#include <string>

#include "platform/ui/controls.h"

namespace tqv::ui::detail {

// Why a person could not use the window now ("" when they could): hidden,
// or it or a window it lies in disabled (a modal dialog disables its owner).
std::string WhyNotUsable(HWND hwnd);

POINT CenterOf(HWND hwnd);
void PostClick(HWND hwnd, POINT clientPoint);
void PostDoubleClick(HWND hwnd, POINT clientPoint);
void PostRightClick(HWND hwnd, POINT clientPoint);
// The deepest visible child under a point of hwnd's client area (hwnd
// itself when none); *point becomes that window's client coordinates.
HWND WindowAtPoint(HWND hwnd, POINT* point);

// Focuses the control, then one WM_CHAR per character.
void PostTyping(HWND control, const std::string& text);
// Key down, the character it makes, key up; the modifiers' key state is the
// caller's (it must be down while these are served).
void PostKeyMessages(HWND to, int virtualKey, UINT modifiers);

// Item picks with the notifications a click raises. False when there is no
// such item.
bool PostListBoxPick(HWND list, int index);
bool PostComboPick(HWND combo, int index);
bool PostListViewPick(HWND listView, int index);
bool PostTreePick(HWND tree, HTREEITEM item);
bool PostTabPick(HWND tab, int index);
// A tree's item next to from (TVGN_ROOT, TVGN_CHILD, TVGN_NEXT, TVGN_CARET ...), and an item's text.
HTREEITEM NextTreeItem(HWND tree, UINT how, HTREEITEM from);
std::string TreeItemText(HWND tree, HTREEITEM item);
// A tree item by its path of texts from the root ("A\B"), expanded on the
// way as a person's clicks on the expand buttons would (served at once);
// null when there is none.
HTREEITEM FindTreePath(HWND tree, const std::string& path);

enum class Posted { kDone, kNotFound, kDisabled };
Posted PostToolbarClick(HWND toolbar, int command);
// A pick in the window's menu bar, by command or by the path of captions
// ("File|Save", ampersands and the accelerator text after a tab ignored):
// WM_INITMENU and WM_INITMENUPOPUP are sent on the way, then WM_COMMAND posted.
Posted PostMenuCommand(HWND window, UINT command);
Posted PostMenuPath(HWND window, const std::string& path);

// How many clicks bring a check box or radio button to on or off, or -1
// with the reason when a click cannot (not such a button; a radio button
// is cleared by choosing another one).
int ClicksToCheck(HWND button, bool on, std::string* refusal);

// The window text without "&" markers ("&&" stays one "&").
std::string WithoutMnemonic(const std::string& text);

}  // namespace tqv::ui::detail
