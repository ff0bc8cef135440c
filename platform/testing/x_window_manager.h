#pragma once
// A window manager on a test's X server (openbox), and what a window
// manager's view of a window is: its place on the screen, its EWMH and
// ICCCM state, the work area. X11 names stay out of the callers' sources.
#include <sys/types.h>

#include <filesystem>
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
// openbox as a person's desktop has it: a press on a window focuses and
// raises it, and no keys of its own are in the way (Alt+Space stays the
// program's). Its configuration is written into folder.
bool StartDesktopWindowManager(const std::string& display, const std::filesystem::path& folder, WindowManager* wm,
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

// A window as its program made it (a window manager's frame around it or
// not) with that exact title; 0 when there is none.
unsigned long ClientWindowNamed(const std::string& display, const std::string& title);
// The window it is kept in front of (WM_TRANSIENT_FOR); 0 when none.
unsigned long TransientFor(const std::string& display, unsigned long window);
// The leader of its group (WM_HINTS' window_group); 0 when none.
unsigned long GroupLeader(const std::string& display, unsigned long window);
// Its WM_NORMAL_HINTS' least and largest size (0 x 0 when not set).
struct SizeLimits {
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
SizeLimits NormalSizeLimits(const std::string& display, unsigned long window);
// What the window manager lets the person do to it (_NET_WM_ALLOWED_ACTIONS:
// "_NET_WM_ACTION_MAXIMIZE_HORZ", ...).
std::vector<std::string> AllowedActions(const std::string& display, unsigned long window);
// The shown windows as their programs made them, from the bottom of the
// stack to its top: the window manager's _NET_CLIENT_LIST_STACKING, or
// without one the root's children.
std::vector<unsigned long> StackingBottomToTop(const std::string& display);
// a lies above b in that stack (both shown).
bool StackedAbove(const std::string& display, unsigned long a, unsigned long b);
// The window of that exact title once it is shown in that stack; 0 when it
// is not within timeoutMs.
unsigned long WaitForStackedWindow(const std::string& display, const std::string& title, int timeoutMs = 20000);
// The window the window manager made active (_NET_ACTIVE_WINDOW); 0 when none.
unsigned long ActiveWindow(const std::string& display);
// The screen's root window: the whole screen, as a person sees it.
unsigned long ScreenRoot(const std::string& display);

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
