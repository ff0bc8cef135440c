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
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/display/display_thread.h"
#include "platform/display/keys.h"
#include "platform/display/selections.h"
#include "platform/text/codepage.h"

namespace tqv::display {
namespace {

struct Win {
  Window id = 0;
  Pixmap back = 0;
  int width = 1, height = 1;
  Key owner = 0;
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
};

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
  int wake[2] = {-1, -1};
  Display* dpy = nullptr;
  Sink sink;
  // Display thread only.
  std::map<Key, Win> windows;
  std::map<Window, Key> keys;
  GC gc = nullptr;
  Atom wmProtocols = 0, wmDelete = 0, utf8 = 0, netName = 0;
  Atom netPid = 0, suiteWindow = 0, motifHints = 0;
  std::map<int, Cursor> cursors;
  // Server window ids for tests (read from any thread under mu).
  std::map<Key, unsigned long> ids;
  // The window that holds the keyboard only while the one it was shown
  // for went off the screen (PassFocusToOwner): its FocusIn is no person's
  // activation. Display thread only.
  Window interimFocus = 0;
  // The window of this process that has the keyboard on the server (under mu).
  Key keyboard = 0;
  // The window manager: whether one runs, what it supports and its work area
  // (under mu; refreshed on the display thread when the root's hints change).
  struct WindowManager {
    Atom check = 0, supported = 0, workArea = 0, desktop = 0, netState = 0, maxVert = 0, maxHorz = 0, hidden = 0,
         wmState = 0, modal = 0, clientList = 0, activeWindow = 0;
    bool runs = false;
    std::set<std::string> supports;
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
  } wm;
};

State& S() {
  static State* s = new State;
  return *s;
}

thread_local bool t_displayThread = false;

void Post(std::function<void()> request) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.open || s.lost) return;
    s.requests.push_back(std::move(request));
  }
  char b = 1;
  (void)!write(s.wake[1], &b, 1);
}

}  // namespace

Display* detail::Connection() { return S().dpy; }
void detail::Post(std::function<void()> request) { tqv::display::Post(std::move(request)); }

namespace {

void Emit(const Event& e) {
  if (S().sink) S().sink(e);
}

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

std::string ToUtf8(const std::string& ansi) { return tqv::text::AnsiToUtf8(ansi); }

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

std::vector<long> LongProperty(Window w, Atom name, Atom type);

// WM_HINTS: the window takes the keyboard, the state the window manager
// maps it in (iconic or normal) and the group it belongs to.
void WriteWmHints(const Win& w) {
  XWMHints hints{};
  hints.flags = InputHint | StateHint | WindowGroupHint;
  hints.input = True;
  hints.initial_state = w.startIconic ? IconicState : NormalState;
  hints.window_group = w.group ? w.group : w.id;
  XSetWMHints(S().dpy, w.id, &hints);
}

void SetStartState(Win& w, bool iconic) {
  w.startIconic = iconic;
  WriteWmHints(w);
}

// _NET_WM_STATE as the program sets it itself: what a window manager finds
// when it first maps the window (maximised, modal), and without one what
// the window is (modal).
void WriteStartState(const Win& w) {
  State& s = S();
  std::vector<long> atoms;
  if (w.startMaximized) atoms = {static_cast<long>(s.wm.maxVert), static_cast<long>(s.wm.maxHorz)};
  if (w.modal) atoms.push_back(static_cast<long>(s.wm.modal));
  XChangeProperty(s.dpy, w.id, s.wm.netState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// Asks the window manager to add or remove states of a mapped window
// (_NET_WM_STATE), as the program.
void AskWindowManagerState(const Win& w, bool add, Atom first, Atom second) {
  State& s = S();
  XEvent xe{};
  xe.xclient.type = ClientMessage;
  xe.xclient.window = w.id;
  xe.xclient.message_type = s.wm.netState;
  xe.xclient.format = 32;
  xe.xclient.data.l[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
  xe.xclient.data.l[1] = static_cast<long>(first);
  xe.xclient.data.l[2] = static_cast<long>(second);
  xe.xclient.data.l[3] = 1;  // asked by the program
  XSendEvent(s.dpy, DefaultRootWindow(s.dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &xe);
}

// --- Owners and frames, as the window manager is told of them.

// WM_NORMAL_HINTS: the program's place and size; a window that cannot be
// sized keeps the size it has (min = max).
void WriteNormalHints(const Win& w, int x, int y) {
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PPosition | PSize;
  hints.x = x;
  hints.y = y;
  hints.width = w.width;
  hints.height = w.height;
  if (!w.frame.sizable) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = w.width;
    hints.min_height = hints.max_height = w.height;
  }
  XSetWMNormalHints(S().dpy, w.id, &hints);
}

// _MOTIF_WM_HINTS: no decorations (the toolkit draws its own frame) and the
// functions the window offers: moving and closing always, sizing,
// minimising and maximising as its frame has them.
void WriteMotifHints(const Win& w) {
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  long functions = kMove | kClose;
  if (w.frame.sizable) functions |= kResize;
  if (w.frame.minimizable) functions |= kMinimize;
  if (w.frame.maximizable && w.frame.sizable) functions |= kMaximize;
  long mh[5] = {kFunctions | kDecorations, functions, 0, 0, 0};
  XChangeProperty(S().dpy, w.id, S().motifHints, S().motifHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(mh), 5);
}

// The leader of a window's group as its WM_HINTS name it (the window itself
// when they name none).
Window GroupOf(Window id) {
  Window leader = id;
  if (XWMHints* h = XGetWMHints(S().dpy, id)) {
    if ((h->flags & WindowGroupHint) && h->window_group) leader = h->window_group;
    XFree(h);
  }
  return leader;
}

// Every window of the suite carries its process (_NET_WM_PID, with the
// machine's name) and the caller's key, so that another process of the
// suite finds it as the owner of a window of its own.
void MarkWindow(Window id, Key key) {
  State& s = S();
  long pid = static_cast<long>(getpid());
  XChangeProperty(s.dpy, id, s.netPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) {
    XTextProperty machine{};
    char* names[1] = {host};
    if (XStringListToTextProperty(names, 1, &machine)) {
      XSetWMClientMachine(s.dpy, id, &machine);
      XFree(machine.value);
    }
  }
  long mark[2] = {static_cast<long>(key & 0xFFFFFFFFu), static_cast<long>((static_cast<std::uint64_t>(key) >> 32) & 0xFFFFFFFFu)};
  XChangeProperty(s.dpy, id, s.suiteWindow, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(mark), 2);
}

// The server window of another process's window: a window marked with
// that process and key, among the root's children and, under a window
// manager, inside their frames; 0 when none.
Window FindMarked(Window under, Key key, long pid, int depth) {
  State& s = S();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(s.dpy, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    std::vector<long> mark = LongProperty(children[i], s.suiteWindow, XA_CARDINAL);
    std::vector<long> owner = LongProperty(children[i], s.netPid, XA_CARDINAL);
    Key marked = mark.size() == 2 ? static_cast<Key>((static_cast<std::uint64_t>(mark[1] & 0xFFFFFFFF) << 32) |
                                                     static_cast<std::uint64_t>(mark[0] & 0xFFFFFFFF))
                                  : 0;
    if (marked == key && !owner.empty() && owner[0] == pid) found = children[i];
  }
  for (unsigned i = 0; i < n && !found && depth > 1; ++i) found = FindMarked(children[i], key, pid, depth - 1);
  if (children) XFree(children);
  return found;
}

void SetOwnerNow(Win& w, Key owner, int ownerProcess) {
  State& s = S();
  Window ownerId = 0;
  if (owner && !ownerProcess) {
    auto o = s.windows.find(owner);
    if (o != s.windows.end()) ownerId = o->second.id;
  } else if (owner) {
    ownerId = FindMarked(DefaultRootWindow(s.dpy), owner, ownerProcess, 3);
    // Another process's window: told when it is destroyed (OwnerGone),
    // and taken only when it is still there once watched.
    XWindowAttributes a;
    if (ownerId) XSelectInput(s.dpy, ownerId, StructureNotifyMask);
    if (ownerId && !XGetWindowAttributes(s.dpy, ownerId, &a)) ownerId = 0;
  }
  if (ownerId == w.transientFor && w.group) return;
  w.transientFor = ownerId;
  // The owner's group is read first, so that both hints go out together.
  w.group = ownerId ? GroupOf(ownerId) : w.id;
  if (ownerId) {
    XSetTransientForHint(s.dpy, w.id, ownerId);
  } else {
    XDeleteProperty(s.dpy, w.id, XA_WM_TRANSIENT_FOR);
  }
  WriteWmHints(w);
}

// A window that owned windows of this process is gone: they are kept in
// front of no window any more and lead groups of their own (X gives its id
// to the next window made, of whatever program).
void OwnerGone(Window id) {
  State& s = S();
  for (auto& [k, w] : s.windows) {
    if (w.transientFor != id) continue;
    w.transientFor = 0;
    w.group = w.id;
    XDeleteProperty(s.dpy, w.id, XA_WM_TRANSIENT_FOR);
    WriteWmHints(w);
  }
}

// The windows kept in front of a window (transient for it), of this
// process or another, from the bottom of the stack up.
std::vector<Window> TransientsOf(Window id) {
  State& s = S();
  std::vector<Window> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(s.dpy, DefaultRootWindow(s.dpy), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    Window owner = 0;
    XWindowAttributes a;
    if (XGetTransientForHint(s.dpy, children[i], &owner) && owner == id &&
        XGetWindowAttributes(s.dpy, children[i], &a) && a.map_state == IsViewable) {
      out.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return out;
}

// Without a window manager nobody else keeps owned windows in front of
// their owner: raised after it, each with the windows it owns in turn.
void RaiseOwned(Window id, int depth = 0) {
  if (S().wm.runs || depth > 8) return;
  for (Window t : TransientsOf(id)) {
    XRaiseWindow(S().dpy, t);
    RaiseOwned(t, depth + 1);
  }
}

// The shown modal dialog of a window: a window transient for it whose
// _NET_WM_STATE says modal, of this process (from what it knows) or of
// another (the window manager's clients, or without one the root's
// children, asked of the server); 0 when there is none.
Window ModalTransientOf(Window id) {
  State& s = S();
  for (const auto& [k, w] : s.windows)
    if (w.modal && w.mapped && w.transientFor == id) return w.id;
  std::vector<Window> clients;
  if (s.wm.runs) {
    for (long c : LongProperty(DefaultRootWindow(s.dpy), s.wm.clientList, XA_WINDOW))
      clients.push_back(static_cast<Window>(c));
  } else {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(s.dpy, DefaultRootWindow(s.dpy), &root, &parent, &children, &n)) clients.assign(children, children + n);
    if (children) XFree(children);
  }
  for (Window c : clients) {
    if (s.keys.count(c)) continue;  // this process's: seen above
    Window owner = 0;
    XWindowAttributes a;
    if (!XGetTransientForHint(s.dpy, c, &owner) || owner != id) continue;
    if (!XGetWindowAttributes(s.dpy, c, &a) || a.map_state != IsViewable) continue;
    for (long state : LongProperty(c, s.wm.netState, XA_ATOM))
      if (static_cast<Atom>(state) == s.wm.modal) return c;
  }
  return 0;
}

// The modal dialog a person's click or focus on the window goes to: its
// modal dialog, or the one that dialog has in turn; 0 when none.
Window ModalOver(Window id) {
  Window over = 0;
  for (int depth = 0; depth < 8; ++depth) {
    Window next = ModalTransientOf(over ? over : id);
    if (!next) break;
    over = next;
  }
  return over;
}

// A window that has the keyboard goes off the screen (hidden or
// destroyed): the window it was shown for (of this process or another)
// takes the keyboard at once, before the window goes, so that what the
// person types meanwhile reaches a window of the program (and is handed on
// as the program stands when it is taken: to the window it shows next)
// rather than the root window, until the window manager or the program
// gives the keyboard on.
void PassFocusToOwner(const Win& w) {
  State& s = S();
  if (!w.transientFor) return;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(s.dpy, &focus, &revert);
  if (focus != w.id) return;
  XWindowAttributes a;
  if (XGetWindowAttributes(s.dpy, w.transientFor, &a) && a.map_state == IsViewable) {
    XSetInputFocus(s.dpy, w.transientFor, RevertToParent, CurrentTime);
    s.interimFocus = w.transientFor;
  }
}

// A window of this process or another comes to the front with the
// keyboard: the window manager is asked (_NET_ACTIVE_WINDOW, as the
// person's wish, the way a pager asks), or without one the display does it,
// with the windows kept in front of it.
void ActivateOnServer(Window id, Time time) {
  State& s = S();
  s.interimFocus = 0;
  if (s.wm.runs) {
    XEvent xe{};
    xe.xclient.type = ClientMessage;
    xe.xclient.window = id;
    xe.xclient.message_type = s.wm.activeWindow;
    xe.xclient.format = 32;
    xe.xclient.data.l[0] = 2;  // a pager: what the person asked for
    xe.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(s.dpy, DefaultRootWindow(s.dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &xe);
    return;
  }
  XRaiseWindow(s.dpy, id);
  RaiseOwned(id);
  XWindowAttributes a;
  if (XGetWindowAttributes(s.dpy, id, &a) && a.map_state == IsViewable) XSetInputFocus(s.dpy, id, RevertToParent, time);
}

// Without a window manager nobody else does what one does at a person's
// click: the window clicked comes to the front and takes the keyboard
// (left alone when it has it already).
void FocusOnClick(const Win& w, Time time) {
  State& s = S();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(s.dpy, &focus, &revert);
  if (focus != w.id) ActivateOnServer(w.id, time);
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
  XSetWMProtocols(s.dpy, id, &s.wmDelete, 1);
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
  SetTitleNow(s.windows[key], title);
  std::lock_guard<std::mutex> lock(s.mu);
  s.ids[key] = id;
}

Win* Find(Key key) {
  auto it = S().windows.find(key);
  return it == S().windows.end() ? nullptr : &it->second;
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

// --- The window manager (EWMH and ICCCM hints); display thread, or Open
// before that thread starts.

// A property of 32-bit items (longs on the client side); empty when absent.
std::vector<long> LongProperty(Window w, Atom name, Atom type) {
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(S().dpy, w, name, 0, 4096, False, type, &got, &format, &n, &after, &data) == Success &&
      data && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

// Whether a window manager runs (the window _NET_SUPPORTING_WM_CHECK names
// names itself: one that ended leaves a stale id behind), what it supports
// and the work area of the current desktop (else the whole screen).
void ReadWindowManager(State::WindowManager* wm) {
  State& s = S();
  Window root = DefaultRootWindow(s.dpy);
  wm->runs = false;
  wm->supports.clear();
  wm->areaX = 0;
  wm->areaY = 0;
  wm->areaW = s.screenW;
  wm->areaH = s.screenH;
  std::vector<long> check = LongProperty(root, wm->check, XA_WINDOW);
  if (!check.empty()) {
    std::vector<long> self = LongProperty(static_cast<Window>(check[0]), wm->check, XA_WINDOW);
    wm->runs = !self.empty() && self[0] == check[0];
  }
  if (!wm->runs) return;
  std::vector<long> hints = LongProperty(root, wm->supported, XA_ATOM);
  if (!hints.empty()) {
    std::vector<Atom> atoms(hints.begin(), hints.end());
    std::vector<char*> names(atoms.size(), nullptr);
    if (XGetAtomNames(s.dpy, atoms.data(), static_cast<int>(atoms.size()), names.data())) {
      for (char* n : names) {
        if (n) wm->supports.insert(n);
        if (n) XFree(n);
      }
    }
  }
  std::vector<long> area = LongProperty(root, wm->workArea, XA_CARDINAL);
  std::vector<long> desktop = LongProperty(root, wm->desktop, XA_CARDINAL);
  size_t at = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]) * 4;
  if (at + 4 > area.size()) at = 0;
  if (area.size() >= at + 4) {
    int x = static_cast<int>(std::clamp<long>(area[at], 0, s.screenW - 1));
    int y = static_cast<int>(std::clamp<long>(area[at + 1], 0, s.screenH - 1));
    int w = static_cast<int>(std::min<long>(area[at + 2], s.screenW - x));
    int h = static_cast<int>(std::min<long>(area[at + 3], s.screenH - y));
    if (w > 0 && h > 0) {
      wm->areaX = x;
      wm->areaY = y;
      wm->areaW = w;
      wm->areaH = h;
    }
  }
}

void RefreshWindowManager() {
  State& s = S();
  State::WindowManager wm;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    wm = s.wm;
  }
  ReadWindowManager(&wm);
  std::lock_guard<std::mutex> lock(s.mu);
  s.wm = std::move(wm);
}

// A window the window manager manages (mapped, not withdrawn): whether it
// is iconic (WM_STATE, or hidden) and maximised both ways (_NET_WM_STATE).
bool ReadWmState(const Win& w, bool* iconic, bool* maximized) {
  State& s = S();
  std::vector<long> state = LongProperty(w.id, s.wm.wmState, s.wm.wmState);
  constexpr long kNormal = 1, kIconic = 3;
  if (state.empty() || (state[0] != kNormal && state[0] != kIconic)) return false;
  bool vert = false, horz = false, hidden = false;
  for (long a : LongProperty(w.id, s.wm.netState, XA_ATOM)) {
    vert = vert || static_cast<Atom>(a) == s.wm.maxVert;
    horz = horz || static_cast<Atom>(a) == s.wm.maxHorz;
    hidden = hidden || static_cast<Atom>(a) == s.wm.hidden;
  }
  *iconic = state[0] == kIconic || hidden;
  *maximized = vert && horz;
  return true;
}

// Tells the sink when the window manager's state of a window changed.
void ReportWmState(Key key, Win& w) {
  if (w.popup || !S().wm.runs) return;
  bool iconic = false, maximized = false;
  if (!ReadWmState(w, &iconic, &maximized)) return;
  if (iconic == w.iconic && maximized == w.maximized) return;
  w.iconic = iconic;
  w.maximized = maximized;
  Event e;
  e.kind = Event::Kind::kState;
  e.window = key;
  e.iconic = iconic;
  e.maximized = maximized;
  Emit(e);
}

void Handle(XEvent& xe) {
  State& s = S();
  if (xe.type == PropertyNotify && xe.xproperty.window == DefaultRootWindow(s.dpy)) {
    Atom a = xe.xproperty.atom;
    if (a == s.wm.check || a == s.wm.supported || a == s.wm.workArea || a == s.wm.desktop) RefreshWindowManager();
    return;
  }
  if (detail::SelectionEvent(xe)) return;
  if (xe.type == DestroyNotify && !s.keys.count(xe.xdestroywindow.window)) {
    OwnerGone(xe.xdestroywindow.window);  // another process's window that owned one of ours
    return;
  }
  auto k = s.keys.find(xe.xany.window);
  if (k == s.keys.end()) return;
  Win* w = Find(k->second);
  if (!w) return;
  Event e;
  e.window = k->second;
  // A press, the focus or a close request for a window that a modal dialog
  // is shown for (of this process or another, whose thread may be busy or
  // waiting for the call that shows it) goes to the dialog when it comes:
  // the dialog comes to the front with the keyboard, and the event reaches
  // the window's thread marked as blocked. Without a window manager a
  // press on a window brings it to the front with the keyboard.
  const bool press = (xe.type == ButtonPress || xe.type == ButtonRelease) && xe.xbutton.button <= 3;
  const bool focused = xe.type == FocusIn && (xe.xfocus.mode == NotifyNormal || xe.xfocus.mode == NotifyWhileGrabbed) &&
                       xe.xfocus.detail != NotifyPointer && xe.xfocus.detail != NotifyInferior;
  const bool closing = xe.type == ClientMessage && xe.xclient.message_type == s.wmProtocols &&
                       static_cast<Atom>(xe.xclient.data.l[0]) == s.wmDelete;
  if (!w->popup && (press || focused || closing)) {
    const Time time = press ? xe.xbutton.time : CurrentTime;
    if (Window modal = ModalOver(w->id)) {
      e.blocked = true;
      if (xe.type != ButtonRelease) ActivateOnServer(modal, time);
    } else if (xe.type == ButtonPress && !s.wm.runs) {
      FocusOnClick(*w, time);
    }
  }
  switch (xe.type) {
    case Expose:
      CopyToScreen(*w, xe.xexpose.x, xe.xexpose.y, xe.xexpose.width, xe.xexpose.height);
      return;
    case PropertyNotify:
      if (xe.xproperty.atom == s.wm.netState || xe.xproperty.atom == s.wm.wmState) ReportWmState(k->second, *w);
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
    case ClientMessage:
      if (xe.xclient.message_type != s.wmProtocols || static_cast<Atom>(xe.xclient.data.l[0]) != s.wmDelete) return;
      e.kind = Event::Kind::kClose;
      break;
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
      break;
    }
    case LeaveNotify:
      if (xe.xcrossing.mode != NotifyNormal) return;
      e.kind = Event::Kind::kLeave;
      e.x = xe.xcrossing.x;
      e.y = xe.xcrossing.y;
      break;
    case FocusIn:
      if (xe.xfocus.detail != NotifyPointer) {
        std::lock_guard<std::mutex> lock(s.mu);
        s.keyboard = k->second;
      }
      if (xe.xfocus.window == s.interimFocus) {
        // Held for a window that went: the program gives the keyboard on
        // itself (the person's input meanwhile is handed on as it stands).
        s.interimFocus = 0;
        return;
      }
      e.kind = Event::Kind::kFocusIn;
      break;
    case FocusOut:
      if (xe.xfocus.detail != NotifyPointer && xe.xfocus.detail != NotifyInferior) {
        std::lock_guard<std::mutex> lock(s.mu);
        if (s.keyboard == k->second) s.keyboard = 0;
      }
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
    while (XPending(s.dpy)) {
      XEvent xe;
      XNextEvent(s.dpy, &xe);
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
      s.wmProtocols = XInternAtom(s.dpy, "WM_PROTOCOLS", False);
      s.wmDelete = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
      s.utf8 = XInternAtom(s.dpy, "UTF8_STRING", False);
      s.netName = XInternAtom(s.dpy, "_NET_WM_NAME", False);
      s.netPid = XInternAtom(s.dpy, "_NET_WM_PID", False);
      s.suiteWindow = XInternAtom(s.dpy, "_TQV_WINDOW", False);
      s.motifHints = XInternAtom(s.dpy, "_MOTIF_WM_HINTS", False);
      detail::OpenSelections();
      s.shm = ProbeShm(s.dpy);
      s.screenW = DisplayWidth(s.dpy, DefaultScreen(s.dpy));
      s.screenH = DisplayHeight(s.dpy, DefaultScreen(s.dpy));
      s.wm.check = XInternAtom(s.dpy, "_NET_SUPPORTING_WM_CHECK", False);
      s.wm.supported = XInternAtom(s.dpy, "_NET_SUPPORTED", False);
      s.wm.workArea = XInternAtom(s.dpy, "_NET_WORKAREA", False);
      s.wm.desktop = XInternAtom(s.dpy, "_NET_CURRENT_DESKTOP", False);
      s.wm.netState = XInternAtom(s.dpy, "_NET_WM_STATE", False);
      s.wm.maxVert = XInternAtom(s.dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
      s.wm.maxHorz = XInternAtom(s.dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
      s.wm.hidden = XInternAtom(s.dpy, "_NET_WM_STATE_HIDDEN", False);
      s.wm.wmState = XInternAtom(s.dpy, "WM_STATE", False);
      s.wm.modal = XInternAtom(s.dpy, "_NET_WM_STATE_MODAL", False);
      s.wm.clientList = XInternAtom(s.dpy, "_NET_CLIENT_LIST", False);
      s.wm.activeWindow = XInternAtom(s.dpy, "_NET_ACTIVE_WINDOW", False);
      // The root's hints tell when a window manager starts or ends and when its work area changes.
      XSelectInput(s.dpy, DefaultRootWindow(s.dpy), PropertyChangeMask);
      ReadWindowManager(&s.wm);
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

void SetOwner(Key window, Key owner, int ownerProcess) {
  Post([=] {
    if (Win* w = Find(window)) SetOwnerNow(*w, owner, ownerProcess);
  });
}

void SetFrame(Key window, const Frame& frame) {
  Post([=] {
    Win* w = Find(window);
    if (!w || w->frame == frame) return;
    w->frame = frame;
    WriteMotifHints(*w);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(S().dpy, w->id, DefaultRootWindow(S().dpy), 0, 0, &x, &y, &child);
    WriteNormalHints(*w, x, y);
  });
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

void Show(Key window, bool shown) {
  Post([=] {
    Win* w = Find(window);
    if (!w) return;
    if (shown) {
      // Shown again after it started iconified: it starts normal from now on.
      if (w->mapped && w->startIconic) SetStartState(*w, false);
      XMapRaised(S().dpy, w->id);
      RaiseOwned(w->id);
    } else {
      PassFocusToOwner(*w);
      XUnmapWindow(S().dpy, w->id);
    }
    w->mapped = shown;
  });
}

void Activate(Key window) {
  Post([=] {
    Win* w = Find(window);
    if (!w) return;
    S().interimFocus = 0;
    XRaiseWindow(S().dpy, w->id);
    RaiseOwned(w->id);
    XWindowAttributes a;
    if (XGetWindowAttributes(S().dpy, w->id, &a) && a.map_state == IsViewable) {
      XSetInputFocus(S().dpy, w->id, RevertToParent, CurrentTime);
    }
  });
}

void BeginMoveResize(Key window, int rootX, int rootY, int direction) {
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w) return;
    XUngrabPointer(s.dpy, CurrentTime);
    XEvent xe{};
    xe.xclient.type = ClientMessage;
    xe.xclient.window = w->id;
    xe.xclient.message_type = XInternAtom(s.dpy, "_NET_WM_MOVERESIZE", False);
    xe.xclient.format = 32;
    xe.xclient.data.l[0] = rootX;
    xe.xclient.data.l[1] = rootY;
    xe.xclient.data.l[2] = direction;
    xe.xclient.data.l[3] = direction >= 9 ? 0 : 1;  // the keyboard's move and size use no button
    xe.xclient.data.l[4] = 1;
    XSendEvent(s.dpy, DefaultRootWindow(s.dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &xe);
  });
}

bool HasWindowManager() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().open && !S().lost && S().wm.runs;
}

bool WindowManagerSupports(const std::string& hint) {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().open && !S().lost && S().wm.runs && S().wm.supports.count(hint) != 0;
}

bool WorkArea(int* x, int* y, int* width, int* height) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.open || s.lost || s.wm.areaW <= 0 || s.wm.areaH <= 0) return false;
  *x = s.wm.areaX;
  *y = s.wm.areaY;
  *width = s.wm.areaW;
  *height = s.wm.areaH;
  return true;
}

void SetMaximized(Key window, bool maximized) {
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w) return;
    if (!w->mapped) {
      // Not yet the window manager's: the state it starts in.
      w->startMaximized = maximized;
      WriteStartState(*w);
      return;
    }
    AskWindowManagerState(*w, maximized, s.wm.maxVert, s.wm.maxHorz);
  });
}

void SetModal(Key window, bool modal) {
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w || w->modal == modal) return;
    w->modal = modal;
    if (w->mapped && s.wm.runs) {
      AskWindowManagerState(*w, modal, s.wm.modal, 0);
    } else {
      WriteStartState(*w);
    }
  });
}

void Iconify(Key window) {
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w) return;
    if (!w->mapped) {
      SetStartState(*w, true);
      return;
    }
    XIconifyWindow(s.dpy, w->id, DefaultScreen(s.dpy));
  });
}

void Destroy(Key window) {
  Post([=] {
    State& s = S();
    Win* w = Find(window);
    if (!w) return;
    if (w->back) XFreePixmap(s.dpy, w->back);
    const Window id = w->id;
    PassFocusToOwner(*w);
    XDestroyWindow(s.dpy, id);
    s.keys.erase(id);
    s.windows.erase(window);
    OwnerGone(id);  // windows of other threads it owned
    std::lock_guard<std::mutex> lock(s.mu);
    s.ids.erase(window);
    if (s.keyboard == window) s.keyboard = 0;
  });
}

void SetCursor(Key window, int shape) {
  Post([=] {
    if (Win* w = Find(window)) XDefineCursor(S().dpy, w->id, CursorFor(shape));
  });
}

bool ShownPlacement(Key window, int process, Placement* out, int timeoutMs) {
  if (!IsOpen()) return false;
  struct Answer {
    bool done = false, shown = false;
    Placement at;
  };
  auto answer = std::make_shared<Answer>();
  State& s = S();
  Post([=] {
    Window id = 0;
    if (process == 0) {
      if (Win* w = Find(window)) id = w->id;
    } else {
      id = FindMarked(DefaultRootWindow(S().dpy), window, process, 3);
    }
    XWindowAttributes a;
    Window child = 0;
    int x = 0, y = 0;
    const bool shown = id && XGetWindowAttributes(S().dpy, id, &a) && a.map_state == IsViewable &&
                       XTranslateCoordinates(S().dpy, id, DefaultRootWindow(S().dpy), 0, 0, &x, &y, &child);
    std::lock_guard<std::mutex> lock(S().mu);
    answer->shown = shown;
    if (shown) answer->at = Placement{x, y, a.width, a.height};
    answer->done = true;
    S().cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(s.mu);
  if (!s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answer->done || s.lost; })) return false;
  if (!answer->shown) return false;
  *out = answer->at;
  return true;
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
  if (!IsOpen()) return false;
  auto done = std::make_shared<bool>(false);
  State& s = S();
  Post([done] {
    XSync(S().dpy, False);
    std::lock_guard<std::mutex> lock(S().mu);
    *done = true;
    S().cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(s.mu);
  return s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return *done || s.lost; }) && *done;
}

Key KeyboardWindow() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().open && !S().lost ? S().keyboard : 0;
}

unsigned long ServerWindow(Key window) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().ids.find(window);
  return it == S().ids.end() ? 0 : it->second;
}

}  // namespace tqv::display
