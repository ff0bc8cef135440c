#pragma once
// Automation for tests: everything a person could do with the windows of
// this process, done through the toolkit's input paths (messages), and the
// state of every control read back. Message boxes, common dialogs, pop-up
// menus and modal dialogs shown by the program are answered from a script
// queued beforehand; every one shown is recorded in a transcript, and one
// the script did not expect is recorded as unexpected (and answered by the
// unattended policy so that nothing waits).
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace tqv::ui::automation {

// Starts a script: clears the queues and the transcript; while a script is
// on, unexpected boxes and dialogs are recorded as failures.
void Begin();
// Ends the script; returns what went wrong: unexpected boxes and dialogs and
// answers that were queued but never used. Empty when all went as planned.
std::vector<std::string> End();

// Answers, used in order of kind.
void AnswerMessageBox(int button);
// Runs action while the next modal dialog is up (the action usually ends it).
void OnNextDialog(std::function<void(HWND dialog)> action);
void AnswerOpenFile(const std::string& path);  // "" cancels
void AnswerSaveFile(const std::string& path);  // "" cancels
struct PrintAnswer {
  bool ok = true;
  std::string printer;  // "" keeps the default printer
  int copies = 1;
  bool landscape = false;
};
void AnswerPrintDialog(const PrintAnswer& answer);
void AnswerPageSetup(bool ok);
void AnswerColor(bool ok, COLORREF color);
void AnswerPopupMenu(UINT command);  // 0 dismisses the menu
// Answers for the next message box or common dialog with this caption
// (exactly as shown), used when no answer of its kind is queued above;
// boxes with other captions that come first do not take it. button: IDOK,
// IDCANCEL, IDYES, IDNO, IDRETRY, IDIGNORE, IDABORT for a box, IDOK or
// IDCANCEL for the print and page set-up dialogs ("Print", "Page Setup"),
// IDCANCEL for a file dialog; path: the file a file dialog gives.
void AnswerByCaption(const std::string& caption, int button);
void AnswerFileByCaption(const std::string& caption, const std::string& path);
// The same for the next message box with this text (exactly as shown).
void AnswerByText(const std::string& text, int button);

// What was shown.
struct Shown {
  std::string kind;  // "MessageBox", "Dialog", "OpenFile", "SaveFile", "Print", "PageSetup", "Color", "PopupMenu"
  std::string caption;
  std::string text;
  UINT type = 0;  // message box style (buttons, icon, default button, modality)
  int answer = 0;
  bool expected = false;
};
std::vector<Shown> Transcript();
// The buttons and icon of a message box style as words ("YesNo, Question").
std::string DescribeMessageBoxType(UINT type);

// Finding windows and controls.
HWND FindControl(HWND root, int id);
// text: the window text without "&" markers; className null for any.
HWND FindByText(HWND root, const std::string& text, const char* className = nullptr);
HWND FindByClass(HWND root, const char* className, int index = 0);

// Acting.
void Click(HWND control);
void DoubleClick(HWND control);
void RightClick(HWND hwnd, POINT clientPoint);
// Types into the focus window (the control is focused first).
void TypeText(HWND control, const std::string& text);
inline constexpr UINT kShift = 1;
inline constexpr UINT kControl = 2;
inline constexpr UINT kAlt = 4;
// Alt with a letter or digit also sends WM_SYSCHAR (dialog mnemonics).
void PressKey(HWND target, int virtualKey, UINT modifiers = 0);
void MouseMove(HWND hwnd, POINT clientPoint, UINT modifiers = 0);
void Drag(HWND hwnd, POINT from, POINT to, UINT modifiers = 0);
bool SelectListItem(HWND list, const std::string& text);
bool SelectComboItem(HWND combo, const std::string& text);
// path: item texts from the root separated by "\"; expands on the way.
bool SelectTreeItem(HWND tree, const std::string& path);
bool SelectListViewItem(HWND listView, int index);
bool ClickToolbarButton(HWND toolbar, int command);
bool ClickColumnHeader(HWND listView, int column);
bool SelectTab(HWND tab, int index);
// Sends the command of a menu item (found by command id) as a person's pick would.
bool PickMenuItem(HWND window, UINT command);
// The same by the item's path of captions: "File|Save" (ampersands and the
// accelerator text after a tab ignored). False when there is no such item
// or it (or a menu on the way) is grayed.
bool PickMenuPath(HWND window, const std::string& path);
// Ticks (on) or clears a check box or radio button with a person's clicks;
// true when it then has that state.
bool SetCheck(HWND button, bool on);
void Resize(HWND hwnd, int width, int height);
// A person using a scroll bar: bar SB_HORZ / SB_VERT of the window, or
// SB_CTL for a scroll bar control (its parent gets the message); code SB_*,
// pos for SB_THUMBPOSITION / SB_THUMBTRACK; SB_ENDSCROLL follows.
void Scroll(HWND hwnd, int bar, int code, int pos = 0);
// The person switches to this program's window: WM_ACTIVATEAPP, WM_ACTIVATE
// and the foreground.
void Activate(HWND hwnd);
// The tool tip a person would see over a tool bar button: the text the
// tool bar's parent gives for TTN_NEEDTEXTA ("#n" for a string resource).
std::string ToolTipText(HWND toolbar, int command);
void Close(HWND hwnd);
// Serves the messages waiting in this thread's queue (dialog keys included).
void Pump();

// Reading back.
// The items of a list box, combo box, tree view (each item's path of texts
// from the root, "A\B"), list view (each row's columns), tab control, tool
// bar (each button's command and tool tip) or status bar (each pane's text
// and its width in pixels), in order, with the selected (checked tool bar
// buttons) marked. Empty for other windows.
struct Item {
  bool selected = false;
  std::vector<std::string> columns;
};
std::vector<Item> Items(HWND control);
// The text a person reads on a window: its window text; a list view, which
// shows none of its own, gives its column titles separated by TABs.
std::string ReadText(HWND hwnd);
std::string Describe(HWND hwnd);      // one line: class, id, text, state
std::string DescribeTree(HWND root);  // the window and every descendant, indented

}  // namespace tqv::ui::automation
