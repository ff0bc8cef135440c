// openbox and a window manager's view of windows, for display tests.
#include "platform/testing/x_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/testing/x_server.h"

namespace tqv::testing {
namespace {

// A property of 32-bit items (longs on the client side); empty when absent.
std::vector<long> Longs(Display* d, Window w, const char* name, Atom type) {
  // Returns an empty vector when the property is absent, of another type, or not of 32-bit items.
  std::vector<long> out;
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 4096 items from the start and leaves the property in place.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &got, &format, &n, &after, &data) ==
          Success &&
      data && format == 32) {
    // Xlib hands 32-bit items to the client as longs (8 bytes each on a 64-bit client), so they
    // are read as longs, not as 32-bit integers.
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

// Swallows every X error, so a window that has gone or a wrong id makes the call come back empty
// instead of ending the test program through the default Xlib handler.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Runs fn on a connection of its own; false when the display cannot be opened.
template <class F>
bool WithDisplay(const std::string& display, F fn) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  // The error handler is process-wide, so it is swapped in only for the time fn runs.
  XErrorHandler old = XSetErrorHandler(IgnoreErrors);
  fn(d);
  // The sync makes the errors of fn's requests arrive while the swallowing handler is still in
  // place; without it they could reach the old handler after the restore.
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return true;
}

// Follows the EWMH check: the root's _NET_SUPPORTING_WM_CHECK names a window that names itself in
// the same property. A property left behind by a manager that has exited points to a window that
// is gone, so the second read is empty.
bool Managed(const std::string& display) {
  bool runs = false;
  WithDisplay(display, [&](Display* d) {
    std::vector<long> check = Longs(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) return;
    std::vector<long> self = Longs(d, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    runs = !self.empty() && self[0] == check[0];
  });
  return runs;
}

// The window manager manages new windows: a probe window it maps gets
// WM_STATE (the check window is there a moment before it does).
bool ManagesNewWindows(const std::string& display) {
  bool managed = false;
  WithDisplay(display, [&](Display* d) {
    // A 10x10 probe at the root's corner; it is destroyed whether or not it got managed.
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(d, probe);
    // The map request has to reach the server before the polling starts.
    XSync(d, False);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 50 ms for up to 5 s; WM_STATE is the property a window manager puts on the
    // windows it manages.
    while (!managed && std::chrono::steady_clock::now() < until) {
      managed = !Longs(d, probe, "WM_STATE", XInternAtom(d, "WM_STATE", False)).empty();
      if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XDestroyWindow(d, probe);
  });
  return managed;
}

}  // namespace

bool StartWindowManager(const std::string& display, const std::string& configFile, WindowManager* wm,
                        std::string* why) {
  if (!HaveProgram("openbox")) {
    *why = "openbox is not installed";
    return false;
  }
  std::vector<std::string> argv{"openbox"};
  if (!configFile.empty()) argv.insert(argv.end(), {"--config-file", configFile});
  // Spawn passes on the process's environment, so DISPLAY is set only around the spawn. Afterwards
  // it is restored, or unset when it was unset or empty before.
  std::string before = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", display.c_str(), 1);
  wm->pid = Spawn(argv);
  if (before.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", before.c_str(), 1);
  }
  if (wm->pid < 0) {
    *why = "openbox did not start";
    return false;
  }
  // Ready only when both checks hold. Gives up after 30 s, or at once when openbox has exited
  // (Reap no longer says still running).
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Managed(display) || !ManagesNewWindows(display)) {
    if (std::chrono::steady_clock::now() > until || Reap(wm->pid, false) != -1) {
      // Stops and reaps a still running openbox, so a failed start leaves no child behind.
      StopWindowManager(wm);
      *why = "openbox did not manage the screen";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool StartDesktopWindowManager(const std::string& display, const std::filesystem::path& folder, WindowManager* wm,
                               std::string* why) {
  const std::filesystem::path config = folder / "openbox-desktop.xml";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // openbox reads it. New windows take focus, a left click focuses and raises, no key bindings,
  // one desktop.
  std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
  return StartWindowManager(display, config.string(), wm, why);
}

void StopWindowManager(WindowManager* wm) {
  // Does nothing for a pid of -1, which Stop itself leaves, so a second call is harmless.
  if (wm->pid <= 0) return;
  kill(wm->pid, SIGTERM);
  // Gives SIGTERM up to 100 polls of 20 ms, about 2 s, before SIGKILL.
  for (int i = 0; i < 100 && Reap(wm->pid, false) == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (Reap(wm->pid, false) == -1) {
    kill(wm->pid, SIGKILL);
    // After SIGKILL the reap blocks until the child has ended.
    Reap(wm->pid, true);
  }
  wm->pid = -1;
}

bool WindowGeometry(const std::string& display, unsigned long window, Geometry* out) {
  bool found = false;
  WithDisplay(display, [&](Display* d) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return;
    Window child;
    int x = 0, y = 0;
    // Translating the window's own (0, 0) gives its place on the root even inside a manager's
    // frame, where its x and y in the attributes are relative to the frame.
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return;
    *out = Geometry{x, y, a.width, a.height};
    found = true;
  });
  return found;
}

namespace {

// The names of the atoms a window's property of atoms holds.
std::vector<std::string> AtomNames(const std::string& display, unsigned long window, const char* property) {
  std::vector<std::string> names;
  WithDisplay(display, [&](Display* d) {
    for (long a : Longs(d, window, property, XA_ATOM)) {
      // An atom the server does not know gives no name (its error is swallowed) and is skipped.
      if (char* n = XGetAtomName(d, static_cast<Atom>(a))) {
        names.push_back(n);
        XFree(n);
      }
    }
  });
  return names;
}

}  // namespace

std::vector<std::string> NetWmState(const std::string& display, unsigned long window) {
  return AtomNames(display, window, "_NET_WM_STATE");
}

int WmState(const std::string& display, unsigned long window) {
  int state = 0;
  WithDisplay(display, [&](Display* d) {
    // The first item is the ICCCM state (1 normal, 3 iconic); 0 stays when the window has no
    // WM_STATE.
    std::vector<long> s = Longs(d, window, "WM_STATE", XInternAtom(d, "WM_STATE", False));
    if (!s.empty()) state = static_cast<int>(s[0]);
  });
  return state;
}

bool NetWorkArea(const std::string& display, Geometry* out) {
  bool found = false;
  WithDisplay(display, [&](Display* d) {
    std::vector<long> a = Longs(d, DefaultRootWindow(d), "_NET_WORKAREA", XA_CARDINAL);
    // The first four items are the first desktop's x, y, width and height; with fewer, out is left
    // untouched and the result is false.
    if (a.size() < 4) return;
    *out = Geometry{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
    found = true;
  });
  return found;
}

bool KeyboardGrabWatch::Start(const std::string& display, unsigned long window) {
  // Closes any earlier connection, so Start can be called again.
  Stop();
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XSelectInput(d, window, FocusChangeMask);
  // The sync puts the event selection in place before Start returns; focus changes before that are
  // not seen.
  XSync(d, False);
  connection_ = d;
  return true;
}

// Drains pending events and returns true at the first FocusOut caused by a grab. Every other event
// is discarded, and so is lost to later calls. Polls every 5 ms until ms have passed.
bool KeyboardGrabWatch::WaitForGrab(int ms) {
  auto* d = static_cast<Display*>(connection_);
  if (!d) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == FocusOut && e.xfocus.mode == NotifyGrab) return true;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KeyboardGrabWatch::Stop() {
  if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
  connection_ = nullptr;
}

namespace {

// Checks every child's WM_NAME for the exact title before going a level deeper. XQueryTree gives
// children bottom to top, so the lowest match on a level wins. With depth 3 from the root it
// checks the root's children, their children (a client inside a frame) and one level more. A
// window that vanishes ends that branch with 0.
Window FindNamed(Display* d, Window under, const std::string& title, int depth) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  for (unsigned i = 0; i < n && !found && depth > 1; ++i) found = FindNamed(d, children[i], title, depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

unsigned long ClientWindowNamed(const std::string& display, const std::string& title) {
  unsigned long found = 0;
  WithDisplay(display, [&](Display* d) { found = FindNamed(d, DefaultRootWindow(d), title, 3); });
  return found;
}

unsigned long TransientFor(const std::string& display, unsigned long window) {
  unsigned long owner = 0;
  WithDisplay(display, [&](Display* d) {
    Window o = 0;
    // 0 stays when the window has no WM_TRANSIENT_FOR.
    if (XGetTransientForHint(d, window, &o)) owner = o;
  });
  return owner;
}

unsigned long GroupLeader(const std::string& display, unsigned long window) {
  unsigned long leader = 0;
  WithDisplay(display, [&](Display* d) {
    if (XWMHints* h = XGetWMHints(d, window)) {
      // Only a group the hints flag as set counts; otherwise 0.
      if (h->flags & WindowGroupHint) leader = h->window_group;
      XFree(h);
    }
  });
  return leader;
}

SizeLimits NormalSizeLimits(const std::string& display, unsigned long window) {
  SizeLimits limits;
  WithDisplay(display, [&](Display* d) {
    XSizeHints hints{};
    long supplied = 0;
    // Without normal hints, or with a size flag unset, the fields keep the values SizeLimits
    // starts with.
    if (!XGetWMNormalHints(d, window, &hints, &supplied)) return;
    if (hints.flags & PMinSize) {
      limits.minWidth = hints.min_width;
      limits.minHeight = hints.min_height;
    }
    if (hints.flags & PMaxSize) {
      limits.maxWidth = hints.max_width;
      limits.maxHeight = hints.max_height;
    }
  });
  return limits;
}

std::vector<std::string> AllowedActions(const std::string& display, unsigned long window) {
  return AtomNames(display, window, "_NET_WM_ALLOWED_ACTIONS");
}

std::vector<unsigned long> StackingBottomToTop(const std::string& display) {
  std::vector<unsigned long> order;
  const bool managed = Managed(display);
  WithDisplay(display, [&](Display* d) {
    // With an EWMH manager, its stacking list of client windows (bottom to top) is used, keeping
    // the viewable ones. Without one, the root's own children in their stacking order are used,
    // skipping override-redirect windows such as menus.
    if (managed) {
      for (long w : Longs(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, static_cast<Window>(w), &a) && a.map_state == IsViewable) order.push_back(w);
      }
      return;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && !a.override_redirect)
        order.push_back(children[i]);
    }
    if (children) XFree(children);
  });
  return order;
}

bool StackedAbove(const std::string& display, unsigned long a, unsigned long b) {
  const std::vector<unsigned long> order = StackingBottomToTop(display);
  auto at = [&](unsigned long w) { return std::find(order.begin(), order.end(), w); };
  // Higher in the stack means later in the list. For order {5, 9}, StackedAbove(9, 5) is true; it
  // is false when either window is missing.
  return at(a) != order.end() && at(b) != order.end() && at(a) > at(b);
}

unsigned long WaitForStackedWindow(const std::string& display, const std::string& title, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const unsigned long id = ClientWindowNamed(display, title);
    const std::vector<unsigned long> stack = StackingBottomToTop(display);
    // The window must be found by title and also be in the stack, that is viewable (and listed by
    // the manager when there is one). Each round opens fresh connections and sleeps 20 ms; 0 on
    // timeout.
    if (id != 0 && std::find(stack.begin(), stack.end(), id) != stack.end()) return id;
    if (std::chrono::steady_clock::now() > until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

unsigned long ActiveWindow(const std::string& display) {
  unsigned long active = 0;
  WithDisplay(display, [&](Display* d) {
    std::vector<long> a = Longs(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // 0 when the manager has set no active window.
    if (!a.empty()) active = static_cast<unsigned long>(a[0]);
  });
  return active;
}

unsigned long ScreenRoot(const std::string& display) {
  unsigned long root = 0;
  // 0 when the display cannot be opened.
  WithDisplay(display, [&](Display* d) { root = DefaultRootWindow(d); });
  return root;
}

bool TopPanel::Start(const std::string& display, int height) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  connection_ = d;
  int width = DisplayWidth(d, DefaultScreen(d));
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0x808080);
  // The EWMH dock type marks the window as a panel rather than an ordinary client.
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the ranges along each edge.
  long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  // For a 1280-wide screen and height 30, the panel reserves 30 pixels at the top, from x 0 to x
  // 1279.
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 12);
  // The older _NET_WM_STRUT takes only the first four items: left, right, top, bottom.
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 4);
  XMapWindow(d, w);
  // The connection stays open, since closing it takes its windows away with it.
  XSync(d, False);
  return true;
}

void TopPanel::Stop() {
  // Closing the connection removes the panel and its reserved strip.
  if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
  connection_ = nullptr;
}

}  // namespace tqv::testing
