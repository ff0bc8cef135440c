#pragma once
// The toolkit on a real display (internal to platform/ui): top-level windows
// become windows of the X11 display (platform/display), painted through the
// snapshot path, and the person's input there becomes the messages the
// window core knows. Without a display (no DISPLAY, or TQV_DISPLAY=none)
// nothing here does anything and nothing connects.
#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace tqv::ui::detail {

// A display is wanted and connected (connects on the first call when wanted).
bool DisplayActive();
// The thread is idle: its top-level windows are brought to the display
// (made, titled, placed, shown, hidden) and their invalid areas painted.
void DisplayIdle(const std::vector<HWND>& threadWindows);
// A window is being destroyed.
void DisplayForget(HWND hwnd);
// The invalid area of the window's top-level window reaches the screen now
// (UpdateWindow, a menu that closed), as on Windows, not at the thread's
// next idle: a program busy after it shows it up to date. False when the
// window is not shown on the display by this thread.
bool DisplayUpdate(HWND hwnd);
// The top-level window has the keyboard on the display (the one a person
// sees as active: the window manager, a click or the program gave it the
// keyboard); false without a display.
bool DisplayHasKeyboard(HWND root);
// A program brought a top-level window of this thread to the foreground
// (SetForegroundWindow): shown, it comes to the front of the screen with the
// keyboard (a window disabled by a dialog hands it on to the dialog).
// Posted as kMsgDisplayActivate by whichever thread asked, lParam the
// moment the session let it come forward (MomentParam): where another
// program has the keyboard by the time the display carries it out, a
// window the person turned to after that moment keeps it.
inline constexpr UINT kMsgDisplayActivate = 0x4318;
void DisplayBringToFront(HWND root, std::chrono::steady_clock::time_point decided = std::chrono::steady_clock::now());
LPARAM MomentParam(std::chrono::steady_clock::time_point moment);
std::chrono::steady_clock::time_point MomentOf(LPARAM param);
// SetForegroundWindow made root, a top-level window of this process, the
// foreground window (called on the caller's thread): unless the person's
// own activation did, it is posted kMsgDisplayActivate.
void DisplayForegroundChanged(HWND root);
// Another process made root, a window of this thread, the foreground
// window (the session's WM_ACTIVATEAPP after its SetForegroundWindow: a
// second start handing over to the running program): root comes to the
// front of the screen with the keyboard, unless a window of this process
// has the keyboard already (a person's activation comes this way too).
void DisplayActivatedByOther(HWND root);
// Another process asked for root, a window of this process, to come to the
// foreground and the session did not let it (it had no right to): the
// window asks for the person's attention (its caption or task bar entry as
// the window manager shows that), and takes no keys.
void DisplayDemandAttention(HWND root);
// The person moves or sizes a top-level window by the keyboard (SC_MOVE,
// SC_SIZE): the window manager's move when one runs that does it, else the
// toolkit's own (move_size.h).
void DisplayMoveSize(HWND root, bool size);
// The private message, posted to a top-level window of the thread, that
// hands out the display's input to the thread (wParam kResumeInput, lParam
// its number: the messages of the last event handed out were served).
inline constexpr UINT kMsgDisplayInput = 0x4310;
inline constexpr WPARAM kResumeInput = 1;
void DisplayInput(WPARAM notice, LPARAM number);
// Tool tips (bars.cpp): the pointer rests over target at a point of its
// client area (screen: the same point on the screen); Hide: a button was
// pressed or the pointer left the window.
void ToolTipsPointer(HWND target, POINT client, POINT screen);
void ToolTipsHide();
// The display's PRIMARY selection (X11 programs paste it with the middle
// button): an edit offers the text a person selected, and reads it for a
// middle click. Nothing (false) without a display.
void OfferPrimarySelection(const std::string& text);
bool ReadPrimarySelection(std::string* text);
// Paints the part clip (window coordinates) of a top-level window and its
// children into target (snapshot.cpp).
void PaintWindowArea(HWND root, HBITMAP target, const RECT& clip);

}  // namespace tqv::ui::detail
