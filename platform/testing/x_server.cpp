// Xvfb and X tools for tests and benchmarks.
#include "platform/testing/x_server.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

// environ is handed to each spawned program, so it runs with this process's environment, PATH
// included.
extern "C" char** environ;

namespace tqv::testing {

// Walks PATH entry by entry, skipping empty ones, for an executable file with that name; with no
// PATH set it searches /usr/bin and /bin. For "a::b" it tries a and then b.
bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    // After the last entry end is all.size(), so end + 1 passes it and the loop ends.
    start = end + 1;
  }
  return false;
}

namespace {

// posix_spawnp looks argv[0] up on PATH. The char pointers point into argv's strings, which
// outlive the call. Returns -1 when the spawn itself fails.
pid_t SpawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Starts a watch's thread: it hands each event of the connection to seen
// until stopped.
void StartWatching(std::atomic<bool>& stop, std::thread& thread, Display* d, std::function<void(const XEvent&)> seen) {
  // stop is reset before the thread starts, so a flag left set by an earlier Stop does not end the
  // new thread at once.
  stop = false;
  // stop is captured by reference, so it must outlive the thread; StopWatching joins the thread
  // before the connection is closed.
  thread = std::thread([&stop, d, seen = std::move(seen)] {
    while (!stop) {
      // XPending is checked first so XNextEvent never blocks, and the loop notices stop within
      // about 5 ms.
      if (XPending(d) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      seen(e);
    }
  });
}

// Stops a watch's thread and closes its connection to the server.
void StopWatching(std::atomic<bool>& stop, std::thread& thread, void*& connection) {
  // Join before closing, because the thread may still be inside XPending or XNextEvent on this
  // connection.
  stop = true;
  if (thread.joinable()) thread.join();
  if (connection) XCloseDisplay(static_cast<Display*>(connection));
  connection = nullptr;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv) { return SpawnWith(argv, nullptr); }

// Gives the exit code, or 128 plus the signal for a killed child (SIGTERM 15 gives 143). It gives
// -1 while the child still runs, which only happens with wait false, and -2 when waitpid fails, as
// it does for a pid already reaped.
int Reap(pid_t pid, bool wait) {
  int status = 0;
  pid_t r = waitpid(pid, &status, wait ? 0 : WNOHANG);
  if (r == 0) return -1;
  if (r < 0) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A number counts as held when its socket file or lock file exists, or when a bound abstract
// socket carries its name, which a server can hold with no file on disk.
bool DisplayHeld(int n) {
  const std::string number = std::to_string(n);
  const std::string socket = "/tmp/.X11-unix/X" + number;
  if (access(socket.c_str(), F_OK) == 0 || access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0) return true;
  // Bound sockets, the abstract ones named "@<path>".
  std::ifstream table("/proc/net/unix");
  std::string line;
  const std::string abstract = " @" + socket;
  // Each /proc/net/unix line ends with the socket's path, and abstract ones begin with @. Matching
  // the whole suffix " @/tmp/.X11-unix/X<n>" picks out exactly that socket path.
  while (std::getline(table, line))
    if (line.size() >= abstract.size() && line.compare(line.size() - abstract.size(), abstract.size(), abstract) == 0)
      return true;
  return false;
}

// The first free number from 900 to 999; when all are held it still returns ":999" instead of
// failing.
std::string UnusedDisplay() {
  for (int n = 900; n < 1000; ++n)
    if (!DisplayHeld(n)) return ":" + std::to_string(n);
  return ":999";
}

namespace {

// The process id a display's lock file names (0 when there is none).
pid_t LockHolder(int n) {
  // The lock file holds the pid as space-padded decimal text, which >> skips; a missing or
  // unreadable file gives 0.
  std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
  long pid = 0;
  return lock >> pid ? static_cast<pid_t>(pid) : 0;
}

// The display answers a connection of our own.
bool Answers(const std::string& display) {
  // Succeeds only once the server accepts clients, which can be later than its lock file
  // appearing.
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

// Display numbers from here on are tried (the low ones are the desktops').
constexpr int kFirstDisplay = 20;
// Only numbers actually tried count toward kAttempts; held ones are skipped freely, across up to
// 1000 numbers from kFirstDisplay.
constexpr int kAttempts = 20;

}  // namespace

// On success it fills server and returns true. Otherwise why lists the displays tried and how each
// one ended.
bool StartXvfb(XServer* server, std::string* why) {
  if (!HaveProgram("Xvfb")) {
    *why = "Xvfb is not installed";
    return false;
  }
  std::string tried;
  int attempts = 0;
  for (int n = kFirstDisplay; n < kFirstDisplay + 1000 && attempts < kAttempts; ++n) {
    // DisplayHeld is only a hint: another process can take the number between this check and Xvfb
    // starting, which the wait below detects.
    if (DisplayHeld(n)) continue;
    ++attempts;
    const std::string display = ":" + std::to_string(n);
    // An explicit number: the server takes its lock file (refused while a
    // live server holds it) and its sockets (refused while any server holds
    // them), and ends when it cannot.
    const pid_t pid =
        Spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    if (pid < 0) {
      *why = "Xvfb did not start";
      return false;
    }
    // Xvfb compiles its keymap as it starts: seconds on a busy machine (12-14 s
    // seen with the load at 70), so the wait is generous; a display test that
    // skips checks nothing.
    bool ended = false, ours = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !ended && !ours && std::chrono::steady_clock::now() < until;) {
      // Reap with wait false returns -1 only while Xvfb runs; any other value means it exited, for
      // example because the number was taken, and reaps it as well.
      ended = Reap(pid, false) != -1;
      // Ours only when the lock file names this pid, the display answers, and Xvfb is still
      // running after that: a display that answers while our Xvfb has died belongs to another
      // server.
      ours = !ended && LockHolder(n) == pid && Answers(display) && Reap(pid, false) == -1;
      if (!ended && !ours) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ours) {
      server->pid = pid;
      server->display = display;
      return true;
    }
    if (!ended) {
      // Killed and reaped so that neither a stray server nor a zombie is left before the next
      // number is tried.
      kill(pid, SIGKILL);
      Reap(pid, true);
    }
    // tried grows like ":20 (taken), :21 (no answer within 60 s)".
    tried += (tried.empty() ? "" : ", ") + display + (ended ? " (taken)" : " (no answer within 60 s)");
  }
  *why = "Xvfb found no free display: tried " + (tried.empty() ? std::string("none") : tried);
  return false;
}

// SIGTERM first, then up to 100 checks 20 ms apart (about 2 s), then SIGKILL and a blocking reap.
// pid -1 afterwards makes a second call do nothing.
void StopXServer(XServer* server) {
  if (server->pid <= 0) return;
  kill(server->pid, SIGTERM);
  for (int i = 0; i < 100 && Reap(server->pid, false) == -1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After a reap inside the loop, waitpid fails and Reap returns -2, so only a server that is
  // still running gets SIGKILL.
  if (Reap(server->pid, false) == -1) {
    kill(server->pid, SIGKILL);
    Reap(server->pid, true);
  }
  server->pid = -1;
}

// Pixels row by row, top row first, each masked to 24-bit RGB. width and height are set from the
// attributes even when XGetImage fails, in which case out stays empty; it is also empty when the
// display cannot be opened.
std::vector<std::uint32_t> GrabWindow(const std::string& display, unsigned long window, int* width, int* height) {
  std::vector<std::uint32_t> out;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return out;
  XWindowAttributes a;
  if (XGetWindowAttributes(d, window, &a)) {
    *width = a.width;
    *height = a.height;
    if (XImage* img = XGetImage(d, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                AllPlanes, ZPixmap)) {
      for (int y = 0; y < a.height; ++y) {
        // XGetPixel is slow but reads one pixel whatever the image's depth and byte layout.
        for (int x = 0; x < a.width; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
      }
      XDestroyImage(img);
    }
  }
  XCloseDisplay(d);
  return out;
}

// Asks for up to 2^24 items of the named property. The result is empty when the property is
// missing, is not CARDINAL, or is not 32-bit.
std::vector<std::uint32_t> CardinalProperty(const std::string& display, unsigned long window, const std::string& name) {
  std::vector<std::uint32_t> out;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, name.c_str(), False), 0, 1L << 24, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && data) {
    // Format 32 items come as longs on the client side.
    const long* items = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(items[i]));
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  return out;
}

// Sends the WM_DELETE_WINDOW message a window manager would send. With event mask 0 it goes to the
// client that created the window, and XSync makes sure it reached the server before the connection
// closes.
bool SendCloseRequest(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  bool ok = XSendEvent(d, window, False, 0, &e) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return ok;
}

namespace {

// The connections of these helpers, whose requests may name a window that
// has just vanished: their errors are passed over, everyone else's go to
// the handler that was there before (the toolkit's, in a test that runs it
// in process).
std::mutex g_quietMu;
std::vector<Display*> g_quiet;
XErrorHandler g_earlierHandler = nullptr;

// Returning 0 from an X error handler lets Xlib carry on. The lock is released before the earlier
// handler is called.
int QuietOrEarlier(Display* d, XErrorEvent* e) {
  {
    std::lock_guard lock(g_quietMu);
    if (std::find(g_quiet.begin(), g_quiet.end(), d) != g_quiet.end()) return 0;
  }
  return g_earlierHandler ? g_earlierHandler(d, e) : 0;
}

// A connection of its own whose errors are passed over; closed at the end.
class QuietDisplay {
 public:
  explicit QuietDisplay(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    static std::once_flag installed;
    // Installed once per process, keeping the handler that was there before, so errors on
    // connections that are not listed still reach it.
    std::call_once(installed, [] { g_earlierHandler = XSetErrorHandler(QuietOrEarlier); });
    if (!d_) return;
    std::lock_guard lock(g_quietMu);
    g_quiet.push_back(d_);
  }
  ~QuietDisplay() {
    if (!d_) return;
    // XSync gathers errors still pending for this connection while it is listed, so they are
    // passed over rather than handed to the earlier handler.
    XSync(d_, False);
    {
      std::lock_guard lock(g_quietMu);
      g_quiet.erase(std::find(g_quiet.begin(), g_quiet.end(), d_));
    }
    XCloseDisplay(d_);
  }
  QuietDisplay(const QuietDisplay&) = delete;
  QuietDisplay& operator=(const QuietDisplay&) = delete;
  Display* get() const { return d_; }

 private:
  Display* d_;
};

// Depth-first from parent, taking children bottom to top; it returns the first viewable window
// whose whole title matches, or 0. A window that is not viewable is skipped with everything below
// it. A viewable one is searched below even when unnamed, so a frame holding the titled client is
// looked through.
unsigned long ViewableMatchingBelow(Display* d, Window parent, const std::regex& title) {
  Window rootReturn, parentReturn, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, parent, &rootReturn, &parentReturn, &children, &n)) return 0;
  unsigned long found = 0;
  for (unsigned i = 0; i < n && found == 0; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (std::regex_match(name, title)) found = children[i];
      XFree(name);
    }
    if (found == 0) found = ViewableMatchingBelow(d, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// Checks only the root's direct children, for an exact title. mappedOnly accepts any map_state
// other than IsUnmapped, so IsUnviewable passes too; a name match that fails that check sets found
// back to false and the search goes on.
bool FindTopLevel(const std::string& display, const std::string& title, bool mappedOnly) {
  QuietDisplay quiet(display);
  Display* d = quiet.get();
  if (!d) return false;
  Window rootReturn, parent, *children = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        found = title == name;
        XFree(name);
      }
      XWindowAttributes attributes;
      if (found && mappedOnly)
        found = XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state != IsUnmapped;
    }
    if (children) XFree(children);
  }
  return found;
}
}  // namespace

unsigned long ViewableWindowMatching(const std::string& display, const std::string& pattern) {
  // Case-insensitive, and the whole title must match: "edit.*" finds "Editor", while "dit" does
  // not.
  const std::regex title(pattern, std::regex::ECMAScript | std::regex::icase);
  QuietDisplay quiet(display);
  return quiet.get() ? ViewableMatchingBelow(quiet.get(), DefaultRootWindow(quiet.get()), title) : 0;
}

bool HasTopLevelNamed(const std::string& display, const std::string& title) { return FindTopLevel(display, title, false); }

std::vector<std::string> ShownTopLevelsBottomToTop(const std::string& display) {
  std::vector<std::string> titles;
  QuietDisplay quiet(display);
  Display* d = quiet.get();
  if (!d) return titles;
  Window rootReturn, parent, *children = nullptr;
  unsigned n = 0;
  // The server lists the root's children from the bottom of the stack up.
  if (XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes attributes;
      // Only viewable windows are listed, and ones with no name are left out.
      if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        titles.emplace_back(name);
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return titles;
}

// The focus window's own name; empty when focus is None or PointerRoot, or when the focused window
// has no name, such as a client's inner window.
std::string FocusedTopLevel(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "";
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  std::string title;
  char* name = nullptr;
  if (focus != None && focus != PointerRoot && XFetchName(d, focus, &name) && name) {
    title = name;
    XFree(name);
  }
  XCloseDisplay(d);
  return title;
}

// Appending zero bytes to a property still produces a PropertyNotify carrying the server's current
// time; XWindowEvent blocks until that event arrives.
unsigned long ServerTime(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return 0;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  Atom stamp = XInternAtom(d, "TQV_TEST_TIME", False);
  XChangeProperty(d, w, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  XEvent e;
  XWindowEvent(d, w, PropertyChangeMask, &e);
  const unsigned long time = e.xproperty.time;
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return time;
}

void GiveKeyboard(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  // window 0 takes the keyboard focus away by setting it to None.
  XSetInputFocus(d, window ? static_cast<Window>(window) : None, RevertToNone, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

bool AsksForAttention(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  bool urgent = false;
  // XGetWMHints is null when the window has no WM_HINTS, which counts as not urgent.
  if (XWMHints* h = XGetWMHints(d, window)) {
    urgent = (h->flags & XUrgencyHint) != 0;
    XFree(h);
  }
  XCloseDisplay(d);
  return urgent;
}

bool ShowsTopLevelNamed(const std::string& display, const std::string& title) { return FindTopLevel(display, title, true); }

// Returns the clipboard text, or one of three markers: "<no display>", "<no answer>" when no
// SelectionNotify comes within about 5 s, or "<refused>" when the owner answers with property
// None.
std::string ReadClipboard(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "<no display>";
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom prop = XInternAtom(d, "TQV_TEST_SELECTION", False);
  XConvertSelection(d, clip, utf8, prop, w, CurrentTime);
  XFlush(d);
  std::string out = "<no answer>";
  for (int i = 0; i < 500; ++i) {
    XEvent e;
    if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
      out = "<refused>";
      if (e.xselection.property != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        // True deletes the property as it is read, so the temporary window leaves nothing behind.
        XGetWindowProperty(d, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after, &data);
        if (data) {
          out.assign(reinterpret_cast<char*>(data), n);
          XFree(data);
        }
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return out;
}

bool OtherClientWindow::Start(const std::string& display, const std::string& title) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  connection_ = d;
  // A 240x120 white window at 300,200 with the title. Start waits up to about 10 s for it to
  // become viewable; the connection stays open, because closing it destroys the window.
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 200, 240, 120, 0, 0, 0xFFFFFF);
  XStoreName(d, window_, title.c_str());
  XSelectInput(d, window_, StructureNotifyMask);
  XMapWindow(d, window_);
  XSync(d, False);
  for (int i = 0; i < 1000; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, window_, &a) && a.map_state == IsViewable) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void OtherClientWindow::Stop() {
  if (!connection_) return;
  XCloseDisplay(static_cast<Display*>(connection_));
  connection_ = nullptr;
  // Closing the connection destroys the client's windows on the server.
  window_ = 0;
}

bool ClipboardOwner::Start(const std::string& display, const std::string& utf8) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  connection_ = d;
  text_ = utf8;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, "CLIPBOARD", False);
  XSetSelectionOwner(d, clip, window_, CurrentTime);
  XSync(d, False);
  // If ownership was not taken, no thread starts; connection_ is still set, so Stop still closes
  // it.
  if (XGetSelectionOwner(d, clip) != window_) return false;
  stop_ = false;
  thread_ = std::thread([this, d] {
    Atom utf8Atom = XInternAtom(d, "UTF8_STRING", False);
    while (!stop_) {
      XEvent e;
      // Polled rather than blocking so the loop notices stop_ within about 5 ms. No event mask is
      // needed, because selection requests always go to the owner.
      if (!XCheckTypedWindowEvent(d, window_, SelectionRequest, &e)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XSelectionRequestEvent& r = e.xselectionrequest;
      XSelectionEvent ev{};
      ev.type = SelectionNotify;
      ev.requestor = r.requestor;
      ev.selection = r.selection;
      ev.target = r.target;
      ev.time = r.time;
      ev.property = None;
      // Only UTF8_STRING and STRING get the text; any other target, TARGETS included, is answered
      // with property None, which is a refusal.
      if (r.target == utf8Atom || r.target == XA_STRING) {
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        ev.property = r.property;
      }
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&ev));
      XFlush(d);
    }
  });
  return true;
}

void ClipboardOwner::Stop() { StopWatching(stop_, thread_, connection_); }

bool MoveResizeWatch::Start(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  connection_ = d;
  // Clients send the request to the root with the redirect and notify
  // masks: one listening for structure notices gets it too.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  Atom moveResize = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  XSync(d, False);
  StartWatching(stop_, thread_, d, [this, moveResize](const XEvent& e) {
    if (e.type == ClientMessage && e.xclient.message_type == moveResize) {
      std::lock_guard<std::mutex> lock(mu_);
      // data.l[2] of _NET_WM_MOVERESIZE is the direction of the move or resize asked for.
      asked_.push_back(e.xclient.data.l[2]);
    }
  });
  return true;
}

// A copy, taken under the lock because the watch thread appends to asked_.
std::vector<long> MoveResizeWatch::Asked() {
  std::lock_guard<std::mutex> lock(mu_);
  return asked_;
}

void MoveResizeWatch::Stop() { StopWatching(stop_, thread_, connection_); }

bool BellWatch::Start(const std::string& display) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  // XkbOpenDisplay also negotiates the extension, and event receives its base event code, which
  // the filter below compares against.
  Display* d = XkbOpenDisplay(const_cast<char*>(display.c_str()), &event, &error, &major, &minor, nullptr);
  if (!d || !XkbQueryExtension(d, &opcode, &event, &error, &major, &minor)) {
    if (d) XCloseDisplay(d);
    return false;
  }
  connection_ = d;
  // Only bell notifications are selected, for the core keyboard.
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(d, False);
  StartWatching(stop_, thread_, d, [this, event](const XEvent& e) {
    // All Xkb events share one event type, so xkb_type tells a bell apart from the rest.
    if (e.type == event && reinterpret_cast<const XkbAnyEvent*>(&e)->xkb_type == XkbBellNotify) ++rung_;
  });
  return true;
}

void BellWatch::Stop() { StopWatching(stop_, thread_, connection_); }

}  // namespace tqv::testing
