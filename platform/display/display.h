#pragma once
// The X11 display: one connection per process, served by one thread that
// alone talks to the X server. Callers (the toolkit's window threads) hand
// it requests (make, place, show, present pixels, ...) and get the person's
// input back as plain events through the sink. Nothing here knows windows
// of the window core: a window is named by the caller's key.
//
// The display is wanted when DISPLAY is set and TQV_DISPLAY is not "none";
// without it nothing connects and every call is a no-op.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/display_start.h"

namespace tqv::display {

using Key = std::uintptr_t;  // the caller's name for a window (its handle)

// What the person did, in the window's own pixel coordinates.
struct Event {
  enum class Kind {
    kButtonDown,   // button 1 left, 2 middle, 3 right; 4/5 wheel up/down
    kButtonUp,
    kMotion,
    kKeyDown,      // vk: virtual-key code; ch: the Windows-1252 character (0: none)
    kKeyUp,
    kConfigure,    // the window manager (or a tool) moved or sized the window: x, y, width, height
    kClose,        // the window manager's close request
    kFocusIn,
    kFocusOut,
    kLeave,        // the pointer left the window
    kServerGone,   // the connection is lost: every window is gone
    kState,        // the window manager iconified, maximised or restored the window: iconic, maximized
    // A modal dialog of another process of the suite was shown for the
    // window (blocked true): while it is up, the keys that come to the
    // window are its (HandKeysToModal).
    kModalOfOther,
    // A window of another X client says it is a modal dialog shown for the
    // window (dialogServer, with the key and process it is marked with):
    // the caller takes it (TakeModalOfOther) only once the session knows it
    // as a window of that process owned by the window.
    kModalOfOtherOffered,
  };
  Kind kind = Kind::kMotion;
  Key window = 0;
  int x = 0, y = 0;
  int rootX = 0, rootY = 0;  // the pointer on the screen (buttons, motion)
  int width = 0, height = 0;
  int button = 0;
  int vk = 0;
  unsigned char ch = 0;
  bool shift = false, control = false, alt = false;
  std::uint32_t time = 0;  // the server's milliseconds
  bool iconic = false, maximized = false;  // kState: as the window manager now shows the window
  // A press, release, focus or close request that came to a window while a
  // modal dialog shown for it (of this process or another) was up: the
  // dialog was given the keyboard and brought to the front instead. A key
  // that came to a window while a modal dialog of another process was up
  // for it: the key is the dialog's (HandKeysToModal).
  bool blocked = false;
  // kFocusIn: the keyboard came by the person's choice, not because the
  // program gave it or asked for it (Activate).
  bool byPerson = false;
  // kKeyDown, kKeyUp: the key as the server sent it, to hand it on.
  std::uint32_t serverKey = 0, serverState = 0;
  // kModalOfOtherOffered: the dialog's server window, and the key and
  // process it is marked with.
  std::uint64_t dialogServer = 0;
  Key dialog = 0;
  int dialogProcess = 0;
};
// Called on the display thread; must not block.
using Sink = std::function<void(const Event&)>;

// Wanted() and StartedWithoutPerson(): display_start.h.
// Connects (once) and starts the display thread; false with the reason
// when there is no server. Later calls return the first outcome.
bool Open(Sink sink, std::string* error);
bool IsOpen();
// The connection was open and is gone.
bool Lost();

struct Placement {
  int x = 0, y = 0, width = 1, height = 1;
};
// A top-level window; owner (0: none) is kept below it (transient-for);
// popup: no window manager frame or placement (menus, tool tips, lists).
void Create(Key window, const Placement& where, const std::string& title, Key owner, bool popup);
// The window's owner as the window manager sees it: the window is kept in
// front of it (WM_TRANSIENT_FOR) and joins its group (WM_HINTS'
// window_group); without a window manager the display keeps it in front
// itself. ownerProcess: the process that shows the owner when it is
// another process of the suite (0: this one); its window is found on the
// server by the marks every window of the suite carries (_NET_WM_PID and
// the caller's key). owner 0: none. An owner that is destroyed (of this
// process or another) leaves the window with no owner on the server.
void SetOwner(Key window, Key owner, int ownerProcess);
// The window is a modal dialog of its owner (_NET_WM_STATE_MODAL): a
// person's press on the owner, the focus given to it or a close request
// for it goes to the dialog, which comes to the front with the keyboard,
// in whichever process of the suite the owner is and however busy its
// thread (the event still reaches the owner's thread, marked blocked).
// Without a window manager a press on any other window brings it to the
// front with the keyboard, as a window manager does.
void SetModal(Key window, bool modal);
// What the window manager is told of the window's frame: a window that
// cannot be sized keeps its size (WM_NORMAL_HINTS with min = max size) and
// is offered neither a resize nor Maximize; only a window with a maximise
// box is offered Maximize, only one with a minimise box Minimize
// (_MOTIF_WM_HINTS functions). A new window has all three.
struct Frame {
  bool sizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool operator==(const Frame&) const = default;
};
void SetFrame(Key window, const Frame& frame);
void SetTitle(Key window, const std::string& title);  // Windows-1252
// The window's icon for task bars and window lists (_NET_WM_ICON): one or
// more pictures, each its width, its height and then its pixels
// (0xAARRGGBB rows); empty: no icon.
void SetIcon(Key window, const std::vector<std::uint32_t>& pictures);
void Place(Key window, const Placement& where);
void Show(Key window, bool shown);
// Shows the window as Show(window, true) does, and tells a window manager
// not to give it the keyboard as it maps it (_NET_WM_USER_TIME 0): a
// program shows a window while another program has the person's keys.
void ShowWithoutKeyboard(Key window);
// Brings the window to the front with the keyboard, as the program decided
// at `decided`. Where another program's window has the keyboard by then,
// the request counts from that moment (the server's time of it): a window
// the person turned to after it keeps the keyboard, and the window only
// asks for attention (as DemandAttention).
void Activate(Key window, std::chrono::steady_clock::time_point decided = std::chrono::steady_clock::now());
// Hands a move (direction 8) or a size from an edge or corner (0 top-left
// .. 7 left, clockwise) with button 1 to the window manager, as a frame
// the window draws itself asks for it, or the window manager's move (10)
// or size (9) by the keyboard (_NET_WM_MOVERESIZE); nothing without a
// window manager.
void BeginMoveResize(Key window, int rootX, int rootY, int direction);

// The window manager. One runs: an EWMH window manager
// (_NET_SUPPORTING_WM_CHECK names a live window); watched while connected.
bool HasWindowManager();
// It supports the EWMH hint of that name (_NET_SUPPORTED: "_NET_WM_MOVERESIZE", ...).
bool WindowManagerSupports(const std::string& hint);
// The work area: the window manager's for the current desktop
// (_NET_WORKAREA), else the whole screen; false when not connected.
bool WorkArea(int* x, int* y, int* width, int* height);
// Asks the window manager to maximise a window both ways or to restore it
// (_NET_WM_STATE); before the window is first shown, the state it starts in.
// The window manager's own changes come back as kState events.
void SetMaximized(Key window, bool maximized);
// Asks the window manager to iconify a window (WM_CHANGE_STATE); before it
// is first shown, it starts iconified. Show(window, true) shows it again.
void Iconify(Key window);
void Destroy(Key window);
// Cursor shapes: the IDC_ numbers (32512 arrow, 32513 I-beam, 32514 wait,
// 32642..32646 sizes, 32649 hand, ...).
void SetCursor(Key window, int shape);
// Where a window is shown on the screen (root coordinates) and its size: a
// window of this process (process 0) or of another process of the suite
// (found as SetOwner finds an owner); false when it is not shown there or
// the server does not answer within timeoutMs.
bool ShownPlacement(Key window, int process, Placement* out, int timeoutMs = 1000);
// The size of the screen in pixels (false when not connected).
bool ScreenSize(int* width, int* height);
// The pointer's presses and moves anywhere on the screen come to the window
// (a menu or a dropped list that closes on a press outside), until it is
// hidden or destroyed; a press on another window of this process still goes
// to that window.
void GrabPointer(Key window);

// Pixels of the window's area x, y, width, height (0xAARRGGBB rows, stride
// in pixels) go to the window's back buffer and then to the screen.
void Present(Key window, int x, int y, int width, int height, const std::uint32_t* pixels, int stride);
// The pixels go to the server through shared memory (MIT-SHM, a server on
// this machine that offers it; TQV_DISPLAY_NO_SHM turns it off) rather
// than over the connection.
bool UsesSharedMemory();
// Waits until the server has handled every request made so far (false when
// the connection is gone or the time is up).
bool Sync(int timeoutMs);

// The CLIPBOARD selection. Offer: this process takes the selection for
// data its session clipboard was given, serving text (Windows-1252) when
// text is given (null: data that is not text, which it refuses to convert).
// Selections are taken at the time of the person's key or click that asked
// for them and answer TARGETS, TIMESTAMP, MULTIPLE and the text.
// OutsideClipboardText: the text of an owner outside the session (a client
// that is no process of this suite).
// Text crosses as UTF8_STRING or STRING (Latin-1) with LF line ends, and
// comes back as Windows-1252 with CR LF; large text goes and comes in
// pieces (INCR). A read has one time limit, however the owner sends (at
// most kMostSelectionReadMs), and takes at most kMostSelectionBytes; it
// ends when its caller gives up, and what the owner sends after that is
// not taken.
inline constexpr int kMostSelectionReadMs = 2000;
inline constexpr std::size_t kMostSelectionBytes = std::size_t{16} << 20;
enum class SelectionRead {
  kNoOwner,  // nothing to read: no owner (for the clipboard: or one of the suite's processes)
  kText,     // the owner's text
  kFailed,   // the owner refused, sent too much, went away or did not end within the time
};
void OfferClipboard(const std::string* text);
SelectionRead OutsideClipboardText(std::string* text, int timeoutMs = kMostSelectionReadMs);
// The PRIMARY selection: a person's selected text, which X11 programs paste
// with the middle button. Offer makes this process its owner; Text reads
// it from whichever client owns it (this process included): false when
// there is none or the read failed.
void OfferPrimary(const std::string& text);
bool PrimaryText(std::string* text, int timeoutMs = kMostSelectionReadMs);
// Answers going out in pieces that have not ended yet (tests).
std::size_t SelectionSendsInProgress();
// Keys that came to a window while a modal dialog of another process of the
// suite was shown for it (kModalOfOther) go to that dialog, in the order
// given, as if typed into it; dropped when no such dialog is up any more.
// Called from the sink (the display thread), they are handed on at once,
// before any event that came after them.
void HandKeysToModal(Key window, const std::vector<Event>& keys);
// The dialog offered for the window (kModalOfOtherOffered) is a dialog of
// the suite shown for it: while it is still up for the window it is taken
// as the window's modal dialog of another process (a kModalOfOther event
// follows), until it goes or says so.
void TakeModalOfOther(Key window, std::uint64_t dialogServer);
// The window asks for the person's attention (its caption or task bar
// entry, as the window manager shows that) until it gets the keyboard.
void DemandAttention(Key window);
// The window of this process that has the keyboard on the server (the X
// input focus): the window a person sees as the active one; 0 when a
// window of another program, or none, has it. Its changes reach the
// window's thread as kFocusIn and kFocusOut events. knownAt (when given):
// the moment the display thread last had read every event the server had
// sent, as of which the answer holds.
Key KeyboardWindow(std::chrono::steady_clock::time_point* knownAt = nullptr);
// The server's window id of a window (tests), 0 when unknown.
unsigned long ServerWindow(Key window);

}  // namespace tqv::display
