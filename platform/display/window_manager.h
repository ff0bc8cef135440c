#pragma once
// The window-manager protocol, the display thread's half (internal to
// platform/display; the calls for the toolkit are in display.h): what the
// window manager is told of each window (its owner and group, its frame,
// its state, that it is a modal dialog, the marks by which other processes
// of the suite find it), the modal dialog a person's press, focus or close
// request goes to instead of the window it came to, the keyboard handed on
// when a window goes, and which window of the process has the keyboard.
// Without a window manager the display does what one would: it keeps owned
// windows in front of their owner and brings a window clicked to the front.
#include <X11/Xlib.h>

#include <chrono>

#include "platform/display/display_thread.h"

namespace tqv::display::detail {

// The atoms and the window manager's hints; called once the connection is
// open, before the display thread starts.
void OpenWindowManager(int screenWidth, int screenHeight);
// A property of the root changed (read again when it is one of the window
// manager's hints): true when the event was that.
bool RootPropertyChanged(const XEvent& e);
// Another process's window was destroyed (the windows it owned own none
// any more): true when the event was that.
bool OthersWindowDestroyed(const XEvent& e);

// A new window: its close requests, its size hints, its marks, its
// frame's functions and its owner.
void TakeCloseRequests(Window id);
bool IsCloseRequest(const XEvent& e);
void WriteNormalHints(const Win& w, int x, int y);
void MarkWindow(Window id, Key key);
void WriteMotifHints(const Win& w);
void SetOwnerNow(Win& w, Key owner, int ownerProcess);
// A window of this process was made on the server: the windows it owns
// that were made before it (a dialog brought to the display in the same
// idle time as its owner, before it) are kept in front of it from now on.
void OwnerMade(Key key);
// WM_HINTS' initial state: the window maps iconified (or not).
void SetStartState(Win& w, bool iconic);
// Without a window manager the windows kept in front of a window are raised
// after it.
void RaiseOwned(Window id, int depth = 0);
// A window that has the keyboard goes off the screen (hidden or
// destroyed): the window it was shown for takes the keyboard first.
void PassFocusToOwner(const Win& w);
// A window of this process was destroyed on the server.
void WindowDestroyed(Key key, Window id);

// A press, release, the focus or a close request that came to the window
// while a modal dialog is shown for it: the dialog is brought to the front
// with the keyboard (not for a release) and true is returned (the event is
// then marked blocked). Without a window manager a press on any other
// window brings it to the front with the keyboard.
bool RedirectToModal(const XEvent& e, const Win& w);
// Modal dialogs of another process (Linkpane's for the client's window,
// whose thread waits for the call that shows it): the dialog's process
// tells the window's process when it shows and when it hides or destroys
// the dialog (a client message _TQV_MODAL_FOR to the window), so that the
// keys that come to the window meanwhile, and those that wait for its
// thread, go to the dialog (HandKeysToModal). A dialog that goes without
// saying so (its process killed) is seen going by the server.
// The dialog's side: tells its owner of another process, when that changed.
void AnnounceModal(Win& w);
// The window's side: true when the event was that message. Any X client can
// send one, so a "shown" notice is only an offer: it is taken (the caller
// checks it with the session, then TakeModalOfOther, while it is still
// offered) only for a window that is on the server, transient for this
// window and marked as a window of the suite (its key and process, which
// the session must know as a shown window of that process owned by this
// one); offer->dialog is 0 otherwise, and for a "gone" notice (which ends
// only the dialog offered or up for this window).
struct ModalOffer {
  Window dialog = 0;
  Key key = 0;
  long process = 0;
};
bool ModalOfOtherCame(const XEvent& e, const Win& w, ModalOffer* offer);
// The modal dialog of another process up for the window; 0 when none.
Window ModalOfOther(Window id);

// The window's state as the window manager reports it (a property change
// or a configure): a kState event when it changed.
void ReportWmState(Key key, Win& w);
bool IsWmStateProperty(Atom property);
// The keyboard came to the window of that key (FocusIn): false when the
// display only parked it there (PassFocusToOwner) and no person activated
// it, or when the window manager gave it on its way to a window the
// program asked to the front after this one, before the server had shown
// that one (Activate). byPerson: the process neither gave it the keyboard
// nor asked for it (a person's choice).
bool KeyboardCame(const XEvent& e, Key key, bool* byPerson);
// The server has shown the window, or the program hides it: a request that
// asked it to the front ahead of its showing is settled.
void AskedAheadSettled(Window id);
void KeyboardWent(const XEvent& e, Key key);
// The display thread has read every event the server had sent up to the
// moment (the keyboard's window is known as of then).
void EventsReadUpTo(std::chrono::steady_clock::time_point moment);

}  // namespace tqv::display::detail
