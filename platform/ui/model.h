#pragma once
// The toolkit's model of a window (internal to platform/ui): rectangle,
// invalid state, font, menu, scroll bars, dialog state and, for controls,
// the control's own state. Input arrives as messages; drawing happens only
// in WM_PAINT through a device context; the model is what tests read.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "platform/ui/controls.h"

namespace tqv::ui::detail {

// A control's state and behaviour, kept in its window's model.
struct Control {
  virtual ~Control() = default;
  // Handles a message; returns false to leave it to the default handling.
  virtual bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  // Draws the control into its client area.
  virtual void Paint(HWND hwnd, HDC hdc, const RECT& client) = 0;
  // The state as a line of text (automation, transcripts).
  virtual std::string Describe(HWND) const { return {}; }
};

struct ScrollState {
  int min = 0, max = 100, page = 0, pos = 0;
  bool shown = false;
};

struct UiWindow : tqv::session::WindowModel {
  RECT rect;  // parent's client coordinates (screen for top-level windows)
  double z = 0;  // order among siblings: higher is in front (creation order by default)
  bool invalid = true;
  bool erase = true;
  bool sized = false;
  HFONT font = nullptr;
  HMENU menu = nullptr;
  HICON bigIcon = nullptr, smallIcon = nullptr;  // WM_SETICON
  ScrollState hscroll, vscroll;
  std::vector<gdi::Record> lastDrawing;  // the last paint or GetDC drawing
  HDC snapshotDc = nullptr;  // set while a snapshot paints the window
  std::unique_ptr<Control> control;
  // Dialogs.
  bool dialog = false;
  DLGPROC dlgProc = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  LRESULT msgResult = 0;
  LONG_PTR dlgUser = 0;
  int defId = IDOK;
  HWND lastFocus = nullptr;
  bool modal = false;  // a modal dialog of its owner (DialogBox, message boxes): its owner waits for it
  tqv::ui::DialogHooks hooks;
  // Top-level windows: the rectangle of the normal state while minimised or
  // maximised, and whether restoring a minimised window maximises it again.
  RECT normalRect{};
  bool restoreMaximized = false;
  // Top-level windows: the frame is to be drawn again on the display (its
  // caption shows another activation, activation.h).
  bool frameInvalid = false;
};

// The model of a window of this process (made on demand), or null.
UiWindow* Model(HWND hwnd);
// The children of a window from back to front.
std::vector<HWND> ChildrenBackToFront(HWND parent);
// The windows of this process (any kind) with the threads that made them.
std::vector<std::pair<HWND, DWORD>> ProcessWindows();
// Non-client insets of a window: left, top (caption and menu bar), right, bottom.
RECT Insets(HWND hwnd);
// The screen's work area: on the display the window manager's work area (or
// the whole screen), else the whole screen of the fixed metrics.
RECT WorkArea();
// A top-level dialog's rectangle of r's size: centred on its owner's
// top-level window (another process's where the display shows it; on the
// work area when it has none, when the owner is hidden or minimised, or
// another process's without a display), then moved inside the work area.
RECT DialogRect(HWND owner, const RECT& r);
// The client area's origin in the top-level window's coordinates.
POINT ClientOriginInRoot(HWND hwnd);
void SetFocusNoNotify(HWND hwnd);
// Key state and cursor position as the automation sets them.
void SetKeyDown(int key, bool down);
void SetCursorPoint(POINT p);
// Sends WM_COMMAND to the parent with the control's id and the code.
void NotifyParent(HWND control, UINT code);
// Sends WM_NOTIFY to the parent; hdr's sender fields are filled in.
LRESULT NotifyParentNm(HWND control, NMHDR* hdr);
// The font selected for drawing a control (its WM_SETFONT font or the dialog font).
HFONT FontOf(HWND hwnd);
std::string TextOf(HWND hwnd);
// The window's class is cls (any case; null: any class).
bool ClassIs(HWND hwnd, const char* cls);
// The window's style bits (GWL_STYLE).
inline DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
// An item's text into a caller's buffer of cap bytes (cap > 0): cut to fit
// and terminated.
void CopyItemText(const std::string& text, char* buffer, int cap);
// Registers the control classes (once).
void RegisterControls();
// A control window procedure: dispatches to the window's Control.
LRESULT CALLBACK_ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Attaches a control state at creation (from WM_NCCREATE).
void AttachControl(HWND hwnd, std::unique_ptr<Control> control);
template <class T>
T* ControlOf(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  return m && m->control ? dynamic_cast<T*>(m->control.get()) : nullptr;
}

// Sends WM_DRAWITEM for one item of an owner-drawn control; true when sent.
bool OwnerDraw(HWND control, HDC hdc, UINT type, UINT item, UINT state, const RECT& rect, ULONG_PTR data);
// Asks the parent for the colours of a control (WM_CTLCOLOR*): fills the
// area with the brush it gives and returns the text colour to use.
COLORREF ControlColors(HWND control, HDC hdc, UINT msg, const RECT& area, COLORREF defaultBack, COLORREF defaultText);

// Plain drawing helpers for controls.
void FillSolid(HDC hdc, const RECT& r, COLORREF c);
void Frame(HDC hdc, const RECT& r, COLORREF c);
void Sunken(HDC hdc, const RECT& r);
void Raised(HDC hdc, const RECT& r);
void Text(HDC hdc, const RECT& r, const std::string& text, UINT format, COLORREF color);
// A scroll bar's track and its two arrow buttons (kScrollButton pixels
// long, at the ends of r), as a scroll bar control and a window's frame draw
// them (scroll_bar_look.cpp).
inline constexpr int kScrollButton = 16;
void PaintScrollBarFrame(HDC hdc, const RECT& r, bool vertical);
// The thumb of a scroll bar in r standing at pos of min..max: a square of
// the bar's width between its arrow buttons; empty when the range is empty
// or the bar has no room for it.
RECT ScrollThumb(const RECT& r, bool vertical, int min, int max, int pos);
// The position a thumb dragged to `at` (its top or left edge, in r's
// coordinates) stands for, within min..max.
int ScrollThumbPosition(const RECT& r, bool vertical, int min, int max, int at);
// A whole scroll bar: its track, arrow buttons and thumb.
void PaintScrollBar(HDC hdc, const RECT& r, bool vertical, int min, int max, int pos);
// A raised button with a triangle pointing the way (dx, dy) says, black or,
// disabled, grey: a scroll bar's arrow and the spin control's.
void PaintArrowButton(HDC hdc, const RECT& r, int dx, int dy, bool enabled = true);
// The focus mark: a dotted rectangle just inside r, drawn by the control
// that has the keyboard focus so a person can follow Tab by eye; in the
// highlight's text colour on a selected (highlighted) row, where black dots
// would not be seen.
void FocusMark(HDC hdc, const RECT& r, bool onHighlight = false);
// The window has this thread's keyboard focus.
bool HasFocus(HWND hwnd);

// Menus and accelerators (menus.cpp), used by the automation and snapshots.
struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = nullptr;
  std::string text;
};
std::vector<MenuItem> MenuItems(HMENU menu);

// The unattended answer policy and the automation's scripted answers.
enum class AnswerKind { MessageBox, OpenFile, SaveFile, Print, PageSetup, Color, PopupMenu };
struct Answer {
  AnswerKind kind = AnswerKind::MessageBox;
  int button = 0;        // message boxes, popup menus (command), 0 = cancel
  bool ok = true;        // common dialogs
  std::string text;      // file name, printer name
  DWORD value = 0;       // colour, copies
  std::function<void(HWND)> action;  // modal dialogs: run when the dialog is up
};
// Pops the next scripted answer of the kind, else the first answer queued
// for this caption (or this text: message boxes) that fits the kind; false
// when there is none (the caller then answers by the policy and records the
// box unexpected).
bool NextAnswer(AnswerKind kind, const std::string& caption, const std::string& text, Answer* out);
inline bool NextAnswer(AnswerKind kind, const std::string& caption, Answer* out) {
  return NextAnswer(kind, caption, std::string(), out);
}
// Adds to the automation's transcript; an unexpected entry while a script
// is on is kept as a failure.
void RecordShown(const std::string& kind, const std::string& caption, const std::string& text, UINT type,
                 int answer, bool expected);
// The dialog a window belongs to (itself or an ancestor), or null.
HWND DialogAncestor(HWND hwnd);

// Private messages of the toolkit's controls used by the automation: a
// person's pick of an item (wParam index or lParam item), of a column header,
// of a tool bar button, of a tree item's expand button.
inline constexpr UINT kMsgPick = 0x4300;
inline constexpr UINT kMsgClickColumn = 0x4301;
inline constexpr UINT kMsgClickButton = 0x4302;
inline constexpr UINT kMsgExpandByUser = 0x4303;
// Runs the next queued script for a modal dialog that is now up.
void RunDialogScript(HWND dialog);
void LogAnswer(const std::string& line);
// Someone attends the process's windows (the automation serving a request
// from outside): holds the unattended policy of modal dialogs off, as a
// person's input does. Timers and posted messages do not.
void NoteAttention();

}  // namespace tqv::ui::detail
