#pragma once
// A window manager on a test's X server (openbox), and what a window
// manager's view of a window is: its place on the screen, its EWMH and
// ICCCM state, the work area. X11 names stay out of the callers' sources.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tqv::testing {

struct WindowManager {
  pid_t pid = -1;
};
// Starts openbox on the display with the configuration file given ("" its
// default one) and waits until it manages the screen
// (_NET_SUPPORTING_WM_CHECK); false with the reason.
bool StartWindowManager(const std::string& display, const std::string& configFile, WindowManager* wm,
                        std::string* why);
void StopWindowManager(WindowManager* wm);

// A window's place on the screen (root coordinates) and size; false when
// there is no such window.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};
bool WindowGeometry(const std::string& display, unsigned long window, Geometry* out);
// The names of the atoms of a window's _NET_WM_STATE ("_NET_WM_STATE_MAXIMIZED_VERT", ...).
std::vector<std::string> NetWmState(const std::string& display, unsigned long window);
// Its WM_STATE as the window manager set it: 0 withdrawn (or none), 1 normal, 3 iconic.
int WmState(const std::string& display, unsigned long window);
// The work area of the first desktop (_NET_WORKAREA); false when none.
bool NetWorkArea(const std::string& display, Geometry* out);
// Watches a window that has the keyboard for a grab taking it away (as a
// window manager grabs the keyboard for a move or size by the keyboard),
// told by the focus events the server sends the window, without touching
// the keyboard itself.
class KeyboardGrabWatch {
 public:
  ~KeyboardGrabWatch() { Stop(); }
  // From now on; false when the display cannot be opened.
  bool Start(const std::string& display, unsigned long window);
  // A grab took the keyboard since Start or the last grab seen; false after ms.
  bool WaitForGrab(int ms);
  void Stop();

 private:
  void* connection_ = nullptr;
};

// A dock along the top of the screen that keeps `height` pixels for itself
// (_NET_WM_STRUT_PARTIAL), as a panel does, until destroyed.
class TopPanel {
 public:
  ~TopPanel() { Stop(); }
  bool Start(const std::string& display, int height);
  void Stop();

 private:
  void* connection_ = nullptr;
};

}  // namespace tqv::testing
