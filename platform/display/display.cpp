// The X11 display: one Xlib connection, used by the display thread only.
// Requests from other threads are queued and the thread woken through a
// pipe; an I/O error (the server went away) is seen on that thread only,
// which reports every window gone and then parks, so no caller ever hangs
// in Xlib or has the process ended under it.
#include "platform/display/display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/display/display_thread.h"
#include "platform/display/keys.h"
#include "platform/display/selections.h"
#include "platform/display/window_manager.h"
#include "platform/text/codepage.h"
#include "platform/text/shown_text.h"

namespace tqv::display {

using namespace detail;

namespace {

// A shared memory block the server reads pixels from (MIT-SHM): filled by
// the presenting thread, put and then handed back by the display thread,
// which alone attaches and detaches it on the server.
struct ShmBuffer {
  XShmSegmentInfo info{};
  size_t bytes = 0;
  bool attached = false;
  ~ShmBuffer() {
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};
using ShmPtr = std::shared_ptr<ShmBuffer>;

struct State {
  std::mutex mu;
  bool shm = false;             // the server takes pixels through shared memory
  int screenW = 0, screenH = 0;  // set once at connect
  std::vector<ShmPtr> shmFree;  // under mu
  std::condition_variable cv;
  bool tried = false, open = false, lost = false;
  std::string error;
  std::deque<std::function<void()>> requests;  // run on the display thread
  // Under mu: how many events the display thread had read from the server
  // (handled or waiting in the connection's queue), as it last noted, and
  // that count when the oldest request waiting was made. An event read
  // after a request was made may have come after it: the request is
  // carried out first (a window asked to the front before the keyboard
  // came to another one, the window manager's answer to an earlier
  // showing, is asked ahead of it).
  std::uint64_t eventsRead = 0, readWhenAsked = 0;
  std::uint64_t eventsHandled = 0;  // display thread only
  int wake[2] = {-1, -1};
  Display* dpy = nullptr;
  Sink sink;
  // Display thread only.
  std::map<Key, Win> windows;
  std::map<Window, Key> keys;
  GC gc = nullptr;
  Atom utf8 = 0, netName = 0;
  std::map<int, Cursor> cursors;
  // Server window ids for tests (read from any thread under mu).
  std::map<Key, unsigned long> ids;
};

State& S() {
  static State* s = new State;
  return *s;
}

thread_local bool t_displayThread = false;

}  // namespace

Display* detail::Connection() { return S().dpy; }

void detail::Post(std::function<void()> request) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.open || s.lost) return;
    if (s.requests.empty()) s.readWhenAsked = s.eventsRead;
    s.requests.push_back(std::move(request));
  }
  char b = 1;
  (void)!write(s.wake[1], &b, 1);
}

void detail::Emit(const Event& e) {
  if (S().sink) S().sink(e);
}

bool detail::OnDisplayThread() { return t_displayThread; }

namespace {

// Display thread: the events read from the server so far are noted.
void NoteEventsRead() {
  State& s = S();
  const std::uint64_t read = s.eventsHandled + static_cast<std::uint64_t>(XEventsQueued(s.dpy, QueuedAlready));
  std::lock_guard<std::mutex> lock(s.mu);
  s.eventsRead = read;
}

}  // namespace

bool detail::Ask(std::function<void()> request, int timeoutMs) {
  if (!IsOpen()) return false;
  auto done = std::make_shared<bool>(false);
  State& s = S();
  Post([done, request = std::move(request)] {
    request();
    // What it read came before whatever the caller asks next.
    NoteEventsRead();
    std::lock_guard<std::mutex> lock(S().mu);
    *done = true;
    S().cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(s.mu);
  return s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return *done || s.lost; }) && *done;
}

Win* detail::Find(Key key) {
  auto it = S().windows.find(key);
  return it == S().windows.end() ? nullptr : &it->second;
}

Win* detail::FindOnServer(Window id) {
  auto it = S().keys.find(id);
  return it == S().keys.end() ? nullptr : Find(it->second);
}

void detail::ForEachWindow(const std::function<void(Key, Win&)>& each) {
  for (auto& [k, w] : S().windows) each(k, w);
}

namespace {

[[noreturn]] void ServerGone() {
  State& s = S();
  std::vector<Key> gone;
  for (auto& [k, w] : s.windows) gone.push_back(k);
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.lost = true;
    s.requests.clear();
    s.ids.clear();
  }
  s.cv.notify_all();
  Event e;
  e.kind = Event::Kind::kServerGone;
  for (Key k : gone) {
    e.window = k;
    Emit(e);
  }
  // Xlib ends the process when this handler returns; the display thread
  // stays parked instead, and the windows' threads end the program.
  for (;;) pause();
}

int OnIoError(Display*) {
  if (t_displayThread) ServerGone();
  // Only the display thread calls Xlib.
  for (;;) pause();
}

// A request on a window just destroyed (a selection's requestor among them).
int OnError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow) detail::SelectionWindowGone(e->resourceid);
  return 0;
}

bool g_probeFailed = false;
int OnProbeError(Display*, XErrorEvent*) {
  g_probeFailed = true;
  return 0;
}

// A block of at least `bytes`, removed from the system once the last user
// detaches it (so a killed process leaves none behind); nullptr when none.
ShmPtr NewShm(size_t bytes) {
  auto b = std::make_shared<ShmBuffer>();
  b->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (b->info.shmid < 0) return nullptr;
  void* at = shmat(b->info.shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(b->info.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  b->info.shmaddr = static_cast<char*>(at);
  b->info.readOnly = True;
  b->bytes = bytes;
  return b;
}

// Whether the server can read our shared memory (it is on this machine and
// offers MIT-SHM); asked once, before the display thread starts.
bool ProbeShm(Display* dpy) {
  if (std::getenv("TQV_DISPLAY_NO_SHM") || !XShmQueryExtension(dpy)) return false;
  ShmPtr b = NewShm(4096);
  if (!b) return false;
  g_probeFailed = false;
  XErrorHandler old = XSetErrorHandler(OnProbeError);
  Status ok = XShmAttach(dpy, &b->info);
  XSync(dpy, False);
  shmctl(b->info.shmid, IPC_RMID, nullptr);
  bool works = ok && !g_probeFailed;
  if (works) XShmDetach(dpy, &b->info);
  XSync(dpy, False);
  XSetErrorHandler(old);
  return works;
}

// Display thread: a used block goes back for the next frame (two are kept).
void GiveBackShm(ShmPtr b) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.shmFree.size() < 2) {
      s.shmFree.push_back(std::move(b));
      return;
    }
  }
  if (b->attached) XShmDetach(s.dpy, &b->info);
  XSync(s.dpy, False);
}

// Caller's thread: a free block of at least `bytes`.
ShmPtr TakeShm(size_t bytes) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.shm) return nullptr;
    for (auto it = s.shmFree.begin(); it != s.shmFree.end(); ++it) {
      if ((*it)->bytes >= bytes) {
        ShmPtr b = *it;
        s.shmFree.erase(it);
        return b;
      }
    }
  }
  ShmPtr b = NewShm(bytes);
  if (!b) return nullptr;
  return b;
}

// A title as the process shows its texts (shown_text.h).
std::string ToUtf8(const std::string& ansi) { return tqv::text::ShownToUtf8(ansi); }

void SetTitleNow(const Win& w, const std::string& title) {
  State& s = S();
  XStoreName(s.dpy, w.id, title.c_str());
  std::string u = ToUtf8(title);
  XChangeProperty(s.dpy, w.id, s.netName, s.utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(u.data()), static_cast<int>(u.size()));
}

void ResizeBack(Win& w, int width, int height) {
  State& s = S();
  width = std::max(1, width);
  height = std::max(1, height);
  if (w.back && w.width == width && w.height == height) return;
  Pixmap p = XCreatePixmap(s.dpy, w.id, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           static_cast<unsigned>(DefaultDepth(s.dpy, DefaultScreen(s.dpy))));
  XSetForeground(s.dpy, s.gc, 0xD4D0C8);
  XFillRectangle(s.dpy, p, s.gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (w.back) {
    XCopyArea(s.dpy, w.back, p, s.gc, 0, 0, static_cast<unsigned>(std::min(width, w.width)),
              static_cast<unsigned>(std::min(height, w.height)), 0, 0);
    XFreePixmap(s.dpy, w.back);
  }
  w.back = p;
  w.width = width;
  w.height = height;
}

// The program's X11 class (WM_CLASS), so that a task bar or a window
// manager tells the suite's programs apart: the instance is the program's
// file name in lower case ("zentrix"), the class that name with a capital
// first letter ("Zentrix"); "tqv"/"Tqv" when the name cannot be read.
struct ProgramClass {
  std::string instance = "tqv", name = "Tqv";
};
const ProgramClass& ClassOfProgram() {
  static const ProgramClass c = [] {
    ProgramClass r;
    std::error_code ec;
    std::string file = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    if (ec || file.empty()) return r;
    r.instance = file;
    for (char& ch : r.instance) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    r.name = file;
    r.name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(r.name[0])));
    return r;
  }();
  return c;
}

void CreateNow(Key key, Placement at, const std::string& title, Key owner, bool popup) {
  State& s = S();
  if (s.windows.count(key)) return;
  XSetWindowAttributes a{};
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                 KeyReleaseMask | StructureNotifyMask | FocusChangeMask | LeaveWindowMask | PropertyChangeMask;
  a.override_redirect = popup ? True : False;
  a.background_pixmap = None;
  a.bit_gravity = NorthWestGravity;
  Window id = XCreateWindow(s.dpy, DefaultRootWindow(s.dpy), at.x, at.y, static_cast<unsigned>(std::max(1, at.width)),
                            static_cast<unsigned>(std::max(1, at.height)), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBitGravity, &a);
  Win w;
  w.id = id;
  w.owner = owner;
  w.popup = popup;
  ResizeBack(w, at.width, at.height);
  TakeCloseRequests(id);
  WriteNormalHints(w, at.x, at.y);
  const ProgramClass& program = ClassOfProgram();
  XClassHint cls{const_cast<char*>(program.instance.c_str()), const_cast<char*>(program.name.c_str())};
  XSetClassHint(s.dpy, id, &cls);
  MarkWindow(id, key);
  // The toolkit draws its own frame (caption, close box, borders) as the
  // snapshots show it: the window manager is asked for none.
  WriteMotifHints(w);
  s.windows[key] = w;
  s.keys[id] = key;
  SetOwnerNow(s.windows[key], owner, 0);
  OwnerMade(key);
  SetTitleNow(s.windows[key], title);
  std::lock_guard<std::mutex> lock(s.mu);
  s.ids[key] = id;
}

void CopyToScreen(const Win& w, int x, int y, int width, int height) {
  XCopyArea(S().dpy, w.back, w.id, S().gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), x, y);
}

Cursor CursorFor(int shape) {
  State& s = S();
  auto it = s.cursors.find(shape);
  if (it != s.cursors.end()) return it->second;
  unsigned glyph = XC_left_ptr;
  switch (shape) {
    case 32513: glyph = XC_xterm; break;
    case 32514: glyph = XC_watch; break;
    case 32650: glyph = XC_watch; break;
    case 32515: glyph = XC_crosshair; break;
    case 32642: glyph = XC_bottom_right_corner; break;
    case 32643: glyph = XC_bottom_left_corner; break;
    case 32644: glyph = XC_sb_h_double_arrow; break;
    case 32645: glyph = XC_sb_v_double_arrow; break;
    case 32646: glyph = XC_fleur; break;
    case 32648: glyph = XC_X_cursor; break;
    case 32649: glyph = XC_hand2; break;
    default: break;
  }
  Cursor c = XCreateFontCursor(s.dpy, glyph);
  s.cursors[shape] = c;
  return c;
}

void Handle(XEvent& xe) {
  State& s = S();
  if (RootPropertyChanged(xe)) return;
  if (detail::SelectionEvent(xe)) return;
  if (OthersWindowDestroyed(xe)) return;
  auto k = s.keys.find(xe.xany.window);
  if (k == s.keys.end()) return;
  Win* w = Find(k->second);
  if (!w) return;
  Event e;
  e.window = k->second;
  e.blocked = RedirectToModal(xe, *w);
  switch (xe.type) {
    case Expose:
      CopyToScreen(*w, xe.xexpose.x, xe.xexpose.y, xe.xexpose.width, xe.xexpose.height);
      return;
    case PropertyNotify:
      if (IsWmStateProperty(xe.xproperty.atom)) ReportWmState(k->second, *w);
      return;
    case ConfigureNotify: {
      // A window manager that sizes first and says why after: the state goes first.
      ReportWmState(k->second, *w);
      Window child;
      int rx = 0, ry = 0;
      XTranslateCoordinates(s.dpy, w->id, DefaultRootWindow(s.dpy), 0, 0, &rx, &ry, &child);
      ResizeBack(*w, xe.xconfigure.width, xe.xconfigure.height);
      e.kind = Event::Kind::kConfigure;
      e.x = rx;
      e.y = ry;
      e.width = xe.xconfigure.width;
      e.height = xe.xconfigure.height;
      break;
    }
    case ClientMessage: {
      ModalOffer offer;
      if (ModalOfOtherCame(xe, *w, &offer)) {
        if (!offer.dialog) return;
        e.kind = Event::Kind::kModalOfOtherOffered;
        e.dialogServer = offer.dialog;
        e.dialog = offer.key;
        e.dialogProcess = static_cast<int>(offer.process);
        break;
      }
      if (!IsCloseRequest(xe)) return;
      e.kind = Event::Kind::kClose;
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      e.kind = xe.type == ButtonPress ? Event::Kind::kButtonDown : Event::Kind::kButtonUp;
      e.x = xe.xbutton.x;
      e.y = xe.xbutton.y;
      e.rootX = xe.xbutton.x_root;
      e.rootY = xe.xbutton.y_root;
      e.button = static_cast<int>(xe.xbutton.button);
      e.shift = xe.xbutton.state & ShiftMask;
      e.control = xe.xbutton.state & ControlMask;
      e.alt = xe.xbutton.state & Mod1Mask;
      e.time = static_cast<std::uint32_t>(xe.xbutton.time);
      break;
    case MotionNotify:
      e.kind = Event::Kind::kMotion;
      e.x = xe.xmotion.x;
      e.y = xe.xmotion.y;
      e.rootX = xe.xmotion.x_root;
      e.rootY = xe.xmotion.y_root;
      e.shift = xe.xmotion.state & ShiftMask;
      e.control = xe.xmotion.state & ControlMask;
      e.alt = xe.xmotion.state & Mod1Mask;
      e.button = (xe.xmotion.state & Button1Mask) ? 1 : 0;
      e.time = static_cast<std::uint32_t>(xe.xmotion.time);
      break;
    case KeyPress:
    case KeyRelease: {
      e.kind = xe.type == KeyPress ? Event::Kind::kKeyDown : Event::Kind::kKeyUp;
      char buf[8];
      KeySym sym = NoSymbol;
      XLookupString(&xe.xkey, buf, sizeof(buf), &sym, nullptr);
      KeySym plain = XLookupKeysym(&xe.xkey, 0);
      e.vk = VirtualKeyOf(static_cast<unsigned long>(plain));
      e.ch = CharacterOf(static_cast<unsigned long>(sym));
      e.shift = xe.xkey.state & ShiftMask;
      e.control = xe.xkey.state & ControlMask;
      e.alt = xe.xkey.state & Mod1Mask;
      e.time = static_cast<std::uint32_t>(xe.xkey.time);
      if (e.vk == 0) return;
      e.serverKey = xe.xkey.keycode;
      e.serverState = xe.xkey.state;
      // A modal dialog of another process is up for the window: the key is its.
      e.blocked = ModalOfOther(w->id) != 0;
      break;
    }
    case LeaveNotify:
      if (xe.xcrossing.mode != NotifyNormal) return;
      e.kind = Event::Kind::kLeave;
      e.x = xe.xcrossing.x;
      e.y = xe.xcrossing.y;
      break;
    case MapNotify:
      AskedAheadSettled(w->id);
      return;
    case FocusIn:
      if (!KeyboardCame(xe, k->second, &e.byPerson)) return;
      e.kind = Event::Kind::kFocusIn;
      break;
    case FocusOut:
      KeyboardWent(xe, k->second);
      e.kind = Event::Kind::kFocusOut;
      break;
    default: return;
  }
  Emit(e);
}

void Loop() {
  t_displayThread = true;
  State& s = S();
  int fd = ConnectionNumber(s.dpy);
  for (;;) {
    std::deque<std::function<void()>> todo;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      todo.swap(s.requests);
    }
    for (auto& r : todo) r();
    if (!todo.empty()) XFlush(s.dpy);
    NoteEventsRead();
    for (;;) {
      const auto asked = std::chrono::steady_clock::now();
      if (!XPending(s.dpy)) {
        detail::EventsReadUpTo(asked);
        break;
      }
      NoteEventsRead();
      {
        // The next event was read after the oldest request waiting was
        // made: that request is carried out first.
        std::lock_guard<std::mutex> lock(s.mu);
        if (!s.requests.empty() && s.readWhenAsked <= s.eventsHandled) break;
      }
      XEvent xe;
      XNextEvent(s.dpy, &xe);
      ++s.eventsHandled;
      Handle(xe);
    }
    detail::SelectionTick();
    {
      std::lock_guard<std::mutex> lock(s.mu);
      if (!s.requests.empty()) continue;
    }
    if (XPending(s.dpy)) continue;
    pollfd p[2] = {{fd, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
    poll(p, 2, detail::SelectionWaitMs());
    if (p[1].revents & POLLIN) {
      char b[64];
      while (read(s.wake[0], b, sizeof(b)) > 0) {
      }
    }
    if (p[0].revents & (POLLHUP | POLLERR)) {
      // XPending finds the broken connection and calls the I/O handler.
      XNoOp(s.dpy);
      XFlush(s.dpy);
    }
  }
}

}  // namespace

bool Open(Sink sink, std::string* error) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  if (!s.tried) {
    s.tried = true;
    if (!Wanted()) {
      s.error = "no display wanted";
    } else if (!(s.dpy = XOpenDisplay(nullptr))) {
      s.error = std::string("cannot open display ") + std::getenv("DISPLAY");
    } else if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      s.error = "cannot make a pipe";
      XCloseDisplay(s.dpy);
      s.dpy = nullptr;
    } else {
      // The connection is this process's alone: a child started later
      // must not keep it (and its windows) alive.
      fcntl(ConnectionNumber(s.dpy), F_SETFD, FD_CLOEXEC);
      XSetIOErrorHandler(OnIoError);
      XSetErrorHandler(OnError);
      s.sink = std::move(sink);
      s.gc = XCreateGC(s.dpy, DefaultRootWindow(s.dpy), 0, nullptr);
      s.utf8 = XInternAtom(s.dpy, "UTF8_STRING", False);
      s.netName = XInternAtom(s.dpy, "_NET_WM_NAME", False);
      detail::OpenSelections();
      s.shm = ProbeShm(s.dpy);
      s.screenW = DisplayWidth(s.dpy, DefaultScreen(s.dpy));
      s.screenH = DisplayHeight(s.dpy, DefaultScreen(s.dpy));
      detail::OpenWindowManager(s.screenW, s.screenH);
      s.open = true;
      std::thread(Loop).detach();
    }
  }
  if (error) *error = s.error;
  return s.open;
}

bool IsOpen() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().open && !S().lost;
}

bool Lost() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().lost;
}

void Create(Key window, const Placement& where, const std::string& title, Key owner, bool popup) {
  Post([=] { CreateNow(window, where, title, owner, popup); });
}

void SetTitle(Key window, const std::string& title) {
  Post([=] {
    if (Win* w = Find(window)) SetTitleNow(*w, title);
  });
}

void SetIcon(Key window, const std::vector<std::uint32_t>& pictures) {
  Post([=] {
    Win* w = Find(window);
    if (!w) return;
    State& s = S();
    Atom icon = XInternAtom(s.dpy, "_NET_WM_ICON", False);
    if (pictures.empty()) {
      XDeleteProperty(s.dpy, w->id, icon);
      return;
    }
    // Format 32 properties travel as longs on the client side.
    std::vector<long> data(pictures.begin(), pictures.end());
    XChangeProperty(s.dpy, w->id, icon, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
  });
}

void Place(Key window, const Placement& at) {
  Post([=] {
    Win* w = Find(window);
    if (!w) return;
    XMoveResizeWindow(S().dpy, w->id, at.x, at.y, static_cast<unsigned>(std::max(1, at.width)),
                      static_cast<unsigned>(std::max(1, at.height)));
    ResizeBack(*w, at.width, at.height);
    // A window that cannot be sized keeps the size the program gave it.
    if (!w->frame.sizable) WriteNormalHints(*w, at.x, at.y);
  });
}

namespace {

// _NET_WM_USER_TIME 0 asks a window manager not to give the window the
// keyboard as it maps it; without the property it follows its own rule.
void TakesKeyboardOnMap(Win& w, bool takes) {
  if (w.shownWithoutKeyboard == !takes) return;
  Display* dpy = S().dpy;
  const Atom userTime = XInternAtom(dpy, "_NET_WM_USER_TIME", False);
  if (takes) {
    XDeleteProperty(dpy, w.id, userTime);
  } else {
    const long zero = 0;
    XChangeProperty(dpy, w.id, userTime, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&zero), 1);
  }
  w.shownWithoutKeyboard = !takes;
}

void ShowNow(Key window, bool shown, bool keyboard) {
  Post([=] {
    Win* w = Find(window);
    if (!w) return;
    if (shown) {
      if (!w->mapped) TakesKeyboardOnMap(*w, keyboard);
      // Shown again after it started iconified: it starts normal from now on.
      if (w->mapped && w->startIconic) SetStartState(*w, false);
      XMapRaised(S().dpy, w->id);
      RaiseOwned(w->id);
    } else {
      PassFocusToOwner(*w);
      AskedAheadSettled(w->id);
      XUnmapWindow(S().dpy, w->id);
    }
    w->mapped = shown;
    AnnounceModal(*w);
  });
}

}  // namespace

void Show(Key window, bool shown) { ShowNow(window, shown, true); }

void ShowWithoutKeyboard(Key window) { ShowNow(window, true, false); }

void Destroy(Key window) {
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w) return;
    if (w->back) XFreePixmap(s.dpy, w->back);
    const Window id = w->id;
    PassFocusToOwner(*w);
    w->mapped = false;
    AnnounceModal(*w);
    XDestroyWindow(s.dpy, id);
    s.keys.erase(id);
    s.windows.erase(window);
    WindowDestroyed(window, id);
    std::lock_guard<std::mutex> lock(s.mu);
    s.ids.erase(window);
  });
}

void SetCursor(Key window, int shape) {
  Post([=] {
    if (Win* w = Find(window)) XDefineCursor(S().dpy, w->id, CursorFor(shape));
  });
}

bool ScreenSize(int* width, int* height) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.open || s.screenW <= 0) return false;
  *width = s.screenW;
  *height = s.screenH;
  return true;
}

void GrabPointer(Key window) {
  Post([=] {
    if (Win* w = Find(window)) {
      // The server ends the grab itself when the window is unmapped or destroyed.
      XGrabPointer(S().dpy, w->id, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
    }
  });
}

namespace {

XImage ImageOf(char* data, int width, int height) {
  XImage img{};
  img.width = width;
  img.height = height;
  img.format = ZPixmap;
  img.data = data;
  img.byte_order = LSBFirst;
  img.bitmap_unit = 32;
  img.bitmap_bit_order = LSBFirst;
  img.bitmap_pad = 32;
  img.depth = 24;
  img.bytes_per_line = width * 4;
  img.bits_per_pixel = 32;
  img.red_mask = 0xFF0000;
  img.green_mask = 0x00FF00;
  img.blue_mask = 0x0000FF;
  return img;
}

void CopyRows(std::uint32_t* to, const std::uint32_t* pixels, int width, int height, int stride) {
  for (int row = 0; row < height; ++row) {
    std::memcpy(to + static_cast<size_t>(row) * width, pixels + static_cast<size_t>(row) * stride,
                static_cast<size_t>(width) * 4);
  }
}

}  // namespace

void Present(Key window, int x, int y, int width, int height, const std::uint32_t* pixels, int stride) {
  if (width <= 0 || height <= 0 || !IsOpen()) return;
  size_t bytes = static_cast<size_t>(width) * height * 4;
  // Through shared memory when the server offers it: the area is copied
  // once, into the block the server reads, and nothing crosses the socket.
  if (ShmPtr b = TakeShm(bytes)) {
    CopyRows(reinterpret_cast<std::uint32_t*>(b->info.shmaddr), pixels, width, height, stride);
    Post([=] {
      State& s = S();
      Win* w = Find(window);
      if (w) {
        if (!b->attached) {
          b->attached = XShmAttach(s.dpy, &b->info) != 0;
          XSync(s.dpy, False);
          // Attached: the block goes once both sides let go of it.
          shmctl(b->info.shmid, IPC_RMID, nullptr);
        }
        XImage img = ImageOf(b->info.shmaddr, width, height);
        if (XInitImage(&img)) {
          if (b->attached) {
            img.obdata = reinterpret_cast<char*>(&b->info);
            XShmPutImage(s.dpy, w->back, s.gc, &img, 0, 0, x, y, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), False);
          } else {
            XPutImage(s.dpy, w->back, s.gc, &img, 0, 0, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
          }
          CopyToScreen(*w, x, y, width, height);
          // The server has read the block before it is filled again.
          if (b->attached) XSync(s.dpy, False);
        }
      }
      GiveBackShm(b);
    });
    return;
  }
  auto copy = std::make_shared<std::vector<std::uint32_t>>(static_cast<size_t>(width) * height);
  CopyRows(copy->data(), pixels, width, height, stride);
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w) return;
    XImage img = ImageOf(reinterpret_cast<char*>(copy->data()), width, height);
    if (!XInitImage(&img)) return;
    XPutImage(s.dpy, w->back, s.gc, &img, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    CopyToScreen(*w, x, y, width, height);
  });
}

bool UsesSharedMemory() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().open && S().shm;
}

bool Sync(int timeoutMs) {
  return detail::Ask([] { XSync(S().dpy, False); }, timeoutMs);
}

unsigned long ServerWindow(Key window) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().ids.find(window);
  return it == S().ids.end() ? 0 : it->second;
}

}  // namespace tqv::display
