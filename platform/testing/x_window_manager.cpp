// openbox and a window manager's view of windows, for display tests.
#include "platform/testing/x_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/testing/x_server.h"

namespace tqv::testing {
namespace {

// A property of 32-bit items (longs on the client side); empty when absent.
std::vector<long> Longs(Display* d, Window w, const char* name, Atom type) {
  std::vector<long> out;
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &got, &format, &n, &after, &data) ==
          Success &&
      data && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Runs fn on a connection of its own; false when the display cannot be opened.
template <class F>
bool WithDisplay(const std::string& display, F fn) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XErrorHandler old = XSetErrorHandler(IgnoreErrors);
  fn(d);
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return true;
}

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
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(d, probe);
    XSync(d, False);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Managed(display) || !ManagesNewWindows(display)) {
    if (std::chrono::steady_clock::now() > until || Reap(wm->pid, false) != -1) {
      StopWindowManager(wm);
      *why = "openbox did not manage the screen";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void StopWindowManager(WindowManager* wm) {
  if (wm->pid <= 0) return;
  kill(wm->pid, SIGTERM);
  for (int i = 0; i < 100 && Reap(wm->pid, false) == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (Reap(wm->pid, false) == -1) {
    kill(wm->pid, SIGKILL);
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
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return;
    *out = Geometry{x, y, a.width, a.height};
    found = true;
  });
  return found;
}

std::vector<std::string> NetWmState(const std::string& display, unsigned long window) {
  std::vector<std::string> names;
  WithDisplay(display, [&](Display* d) {
    for (long a : Longs(d, window, "_NET_WM_STATE", XA_ATOM)) {
      if (char* n = XGetAtomName(d, static_cast<Atom>(a))) {
        names.push_back(n);
        XFree(n);
      }
    }
  });
  return names;
}

int WmState(const std::string& display, unsigned long window) {
  int state = 0;
  WithDisplay(display, [&](Display* d) {
    std::vector<long> s = Longs(d, window, "WM_STATE", XInternAtom(d, "WM_STATE", False));
    if (!s.empty()) state = static_cast<int>(s[0]);
  });
  return state;
}

bool NetWorkArea(const std::string& display, Geometry* out) {
  bool found = false;
  WithDisplay(display, [&](Display* d) {
    std::vector<long> a = Longs(d, DefaultRootWindow(d), "_NET_WORKAREA", XA_CARDINAL);
    if (a.size() < 4) return;
    *out = Geometry{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
    found = true;
  });
  return found;
}

bool KeyboardGrabWatch::Start(const std::string& display, unsigned long window) {
  Stop();
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XSelectInput(d, window, FocusChangeMask);
  XSync(d, False);
  connection_ = d;
  return true;
}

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

bool TopPanel::Start(const std::string& display, int height) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  connection_ = d;
  int width = DisplayWidth(d, DefaultScreen(d));
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0x808080);
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the ranges along each edge.
  long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 12);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 4);
  XMapWindow(d, w);
  XSync(d, False);
  return true;
}

void TopPanel::Stop() {
  if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
  connection_ = nullptr;
}

}  // namespace tqv::testing
