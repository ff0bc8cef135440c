#pragma once
// An X server of a test's (or benchmark's) own: Xvfb on a display number
// nobody holds, and the X tools (xdotool) run as child processes.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tqv::testing {

// The program is on PATH.
bool HaveProgram(const std::string& name);

struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};
// Starts Xvfb (1280x1024, 24 bits, no TCP) on a display number nobody
// holds (DisplayHeld), which the server then holds by its lock file as
// well as its sockets, so that servers started by lock files avoid it too;
// a number taken between the look and the start is left for the next one.
// It is the test's once it answers and its lock file names it. False with
// the reason (each number tried and why it was not taken) when none was
// had: a display test then fails, it does not go on with another server.
bool StartXvfb(XServer* server, std::string* why);
// Display :n is held: its lock file, its socket in /tmp/.X11-unix, or its
// socket in the abstract namespace (a server started with -displayfd holds
// only its sockets) is there.
bool DisplayHeld(int n);
// Ends it (SIGTERM, then SIGKILL) and reaps it.
void StopXServer(XServer* server);
// A display (":N") that no X server of this machine serves (not held): a
// display that cannot be opened.
std::string UnusedDisplay();

// Starts a program (PATH searched) with the process's environment.
pid_t Spawn(const std::vector<std::string>& argv);
// The program's exit code once it ended (-1: still running, when not
// waiting; -2: no such child).
int Reap(pid_t pid, bool wait);

// Looks at the server from a connection of its own (X11 names stay out of
// the callers' sources).
// A window's pixels as the server shows them (0xRRGGBB rows); empty on failure.
std::vector<std::uint32_t> GrabWindow(const std::string& display, unsigned long window, int* width, int* height);
// A window's CARDINAL property of 32-bit items (_NET_WM_ICON), each item as
// the server holds it; empty when the window has none.
std::vector<std::uint32_t> CardinalProperty(const std::string& display, unsigned long window, const std::string& name);
// Sends the window manager's close request (WM_DELETE_WINDOW) to a window.
bool SendCloseRequest(const std::string& display, unsigned long window);
// A child of the root window has the title.
bool HasTopLevelNamed(const std::string& display, const std::string& title);
// Such a window is mapped (shown).
bool ShowsTopLevelNamed(const std::string& display, const std::string& title);
// A viewable window whose title (WM_NAME) matches pattern whole, a regular
// expression with letter case aside (as xdotool search --name '^pattern$'
// matches; "\\[" and "\\." for the characters themselves), anywhere in
// the tree, below a window manager's frames too; 0 when there is none.
// Windows that vanish during the walk (other programs' boxes and menus come
// and go) are passed over, where xdotool's walk dies of the X error.
unsigned long ViewableWindowMatching(const std::string& display, const std::string& pattern);
// The titles of the shown top-level windows, from the bottom of the stack
// to its top (the last is in front of all others).
std::vector<std::string> ShownTopLevelsBottomToTop(const std::string& display);
// The title of the window that has the keyboard (X input focus); "" when
// none has it.
std::string FocusedTopLevel(const std::string& display);
// The server's time now (milliseconds), read as a client reads it: the
// time stamp of a property change; 0 when the display cannot be opened.
unsigned long ServerTime(const std::string& display);
// Gives the display's keyboard to the window (to none for 0), as a window
// manager does.
void GiveKeyboard(const std::string& display, unsigned long window);
// The window asks for the person's attention (WM_HINTS' urgency).
bool AsksForAttention(const std::string& display, unsigned long window);
// The CLIPBOARD selection's text as UTF-8 ("<refused>", "<no answer>").
std::string ReadClipboard(const std::string& display);
// Another client owning CLIPBOARD with a UTF-8 text, serving requests on a
// thread until stopped.
class ClipboardOwner {
 public:
  ~ClipboardOwner() { Stop(); }
  bool Start(const std::string& display, const std::string& utf8);
  void Stop();

 private:
  void* connection_ = nullptr;
  unsigned long window_ = 0;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A shown top-level window of another X client (another program's window
// the person may turn to), until stopped.
class OtherClientWindow {
 public:
  ~OtherClientWindow() { Stop(); }
  // Made, titled and mapped; true once the server shows it.
  bool Start(const std::string& display, const std::string& title);
  void Stop();
  unsigned long Id() const { return window_; }

 private:
  void* connection_ = nullptr;
  unsigned long window_ = 0;
};

// Watches the root window for the moves and sizes clients ask of a window
// manager (_NET_WM_MOVERESIZE), as a window manager would see them, on a
// thread until stopped; there need not be a window manager.
class MoveResizeWatch {
 public:
  ~MoveResizeWatch() { Stop(); }
  bool Start(const std::string& display);
  void Stop();
  // The directions asked so far (8 move, 0..7 sizes, 11 cancel).
  std::vector<long> Asked();

 private:
  void* connection_ = nullptr;
  std::mutex mu_;
  std::vector<long> asked_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Counts the bells the X server rings (any client's XBell), as another
// client hears of them through the keyboard extension, on a thread until
// stopped.
class BellWatch {
 public:
  ~BellWatch() { Stop(); }
  bool Start(const std::string& display);
  void Stop();
  int Rung() const { return rung_; }

 private:
  void* connection_ = nullptr;
  std::atomic<int> rung_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tqv::testing
