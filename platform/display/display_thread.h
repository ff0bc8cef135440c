#pragma once
// What the parts of the display share inside platform/display: the
// connection, the display thread's queue of requests, and the windows of
// this process on the server.
#include <X11/Xlib.h>

#include <functional>

#include "platform/display/display.h"

namespace tqv::display::detail {

// The connection: the display thread's alone (and Open's before that
// thread starts).
Display* Connection();
// Runs the request on the display thread; dropped when not connected.
void Post(std::function<void()> request);
// Runs the request on the display thread and waits until it ran: false
// when the connection is gone or the time is up first.
bool Ask(std::function<void()> request, int timeoutMs);
// Hands an event to the sink (display thread).
void Emit(const Event& e);
// The calling thread is the display thread.
bool OnDisplayThread();

// A window of this process on the server, as the display thread keeps it.
struct Win {
  Window id = 0;
  Pixmap back = 0;
  int width = 1, height = 1;
  // The owner as the caller named it (0: none; ownerProcess: its process
  // when another one's), its window on the server already or not yet.
  Key owner = 0;
  int ownerProcess = 0;
  bool popup = false;
  bool mapped = false;  // shown by the program (a window manager may have iconified it)
  bool startIconic = false;  // WM_HINTS ask the window manager to map it iconified
  Window transientFor = 0;  // the owner's server window (WM_TRANSIENT_FOR), 0: none
  Window group = 0;         // the leader of its group (WM_HINTS), 0: itself
  bool modal = false;       // a modal dialog of its owner (_NET_WM_STATE_MODAL)
  bool startMaximized = false;  // asked for before the first map
  Frame frame;              // what the window manager may do to its frame
  // The window manager's state of the window as last reported.
  bool iconic = false, maximized = false;
  // The window of another process it was announced to as its modal dialog
  // (AnnounceModal), 0: none.
  Window announcedTo = 0;
  // It asks for the person's attention (WM_HINTS' urgency,
  // _NET_WM_STATE_DEMANDS_ATTENTION) until it gets the keyboard.
  bool urgent = false;
  // Shown without the keyboard (a program not in front showed it): a window
  // manager is told not to give it the keyboard as it maps it
  // (_NET_WM_USER_TIME 0).
  bool shownWithoutKeyboard = false;
};

// Display thread only: the window of that key, nullptr when none; the
// window of that server id, nullptr when it is no window of this process;
// every window (for a look over all of them).
Win* Find(Key key);
Win* FindOnServer(Window id);
void ForEachWindow(const std::function<void(Key, Win&)>& each);

}  // namespace tqv::display::detail
