// The window-manager protocol (EWMH and ICCCM hints) and the keyboard
// between the windows: everything here but the callers' reads runs on the
// display thread (or in Open before that thread starts).
#include "platform/display/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/display/selections.h"

namespace tqv::display {
namespace {

using detail::Connection;
using detail::Find;
using detail::Win;

struct Manager {
  // Set once in OpenWindowManager.
  int screenW = 0, screenH = 0;
  Atom wmProtocols = 0, wmDelete = 0, netPid = 0, suiteWindow = 0, motifHints = 0, modalFor = 0;
  Atom check = 0, supported = 0, workArea = 0, desktop = 0, netState = 0, maxVert = 0, maxHorz = 0, hidden = 0,
       wmState = 0, modal = 0, clientList = 0, activeWindow = 0, demandsAttention = 0;
  std::mutex mu;
  // Under mu (refreshed on the display thread when the root's hints change):
  // whether a window manager runs, what it supports and its work area.
  struct Hints {
    bool runs = false;
    std::set<std::string> supports;
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
  } hints;
  // Under mu: the window of this process that has the keyboard on the
  // server, as of the moment the display thread last had read every event.
  Key keyboard = 0;
  std::chrono::steady_clock::time_point keyboardKnownAt{};
  // The window that holds the keyboard only while the one it was shown for
  // went off the screen (PassFocusToOwner): its FocusIn is no person's
  // activation. Display thread only.
  Window interimFocus = 0;
  // Display thread only, under a window manager: the window this process
  // last asked to the front with the keyboard before the server had shown
  // it. Until it is shown (or hidden, gone, or another window is asked
  // for), the keyboard coming to another window of the process is the
  // window manager's answer to an earlier request (it answers in the order
  // of the requests), no person's activation.
  Window askedAhead = 0;
  // Display thread only: the window this process last gave the keyboard or
  // asked the window manager to give it (Activate, ActivateOnServer), until
  // the keyboard comes to a window of the process: the keyboard coming to
  // any other window is the person's choice (a click, a window list, a key
  // of the window manager's).
  Window askedKeyboard = 0;
  // Display thread only: the modal dialog of another process up for a
  // window of this one (by the window's server id).
  std::map<Window, Window> modalOfOther;
  // Display thread only: the dialog another X client said is up for a
  // window of this one, while the toolkit checks it with the session (by
  // the window's server id); taken (TakeModalOfOther) only while offered.
  std::map<Window, Window> offered;
};

Manager& M() {
  static Manager* m = new Manager;
  return *m;
}

// Whether a window manager runs, as the display thread last read it (no lock:
// that thread alone writes it).
bool Runs() { return M().hints.runs; }

// A property of 32-bit items (longs on the client side); empty when absent.
std::vector<long> LongProperty(Window w, Atom name, Atom type) {
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(Connection(), w, name, 0, 4096, False, type, &got, &format, &n, &after, &data) == Success &&
      data && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

// WM_HINTS: the window takes the keyboard, the state the window manager
// maps it in (iconic or normal), the group it belongs to and whether it asks
// for the person's attention.
void WriteWmHints(const Win& w) {
  XWMHints hints{};
  hints.flags = InputHint | StateHint | WindowGroupHint | (w.urgent ? XUrgencyHint : 0);
  hints.input = True;
  hints.initial_state = w.startIconic ? IconicState : NormalState;
  hints.window_group = w.group ? w.group : w.id;
  XSetWMHints(Connection(), w.id, &hints);
}

// _NET_WM_STATE as the program sets it itself: what a window manager finds
// when it first maps the window (maximised, modal), and without one what
// the window is (modal).
void WriteStartState(const Win& w) {
  Manager& m = M();
  std::vector<long> atoms;
  if (w.startMaximized) atoms = {static_cast<long>(m.maxVert), static_cast<long>(m.maxHorz)};
  if (w.modal) atoms.push_back(static_cast<long>(m.modal));
  XChangeProperty(Connection(), w.id, m.netState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// Asks the window manager to add or remove states of a mapped window
// (_NET_WM_STATE), as the program.
void AskWindowManagerState(const Win& w, bool add, Atom first, Atom second) {
  Display* dpy = Connection();
  XEvent xe{};
  xe.xclient.type = ClientMessage;
  xe.xclient.window = w.id;
  xe.xclient.message_type = M().netState;
  xe.xclient.format = 32;
  xe.xclient.data.l[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
  xe.xclient.data.l[1] = static_cast<long>(first);
  xe.xclient.data.l[2] = static_cast<long>(second);
  xe.xclient.data.l[3] = 1;  // asked by the program
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &xe);
}

// The leader of a window's group as its WM_HINTS name it (the window itself
// when they name none).
Window GroupOf(Window id) {
  Window leader = id;
  if (XWMHints* h = XGetWMHints(Connection(), id)) {
    if ((h->flags & WindowGroupHint) && h->window_group) leader = h->window_group;
    XFree(h);
  }
  return leader;
}

// The server window of another process's window: a window marked with
// that process and key, among the root's children and, under a window
// manager, inside their frames; 0 when none.
Window FindMarked(Window under, Key key, long pid, int depth) {
  Display* dpy = Connection();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    std::vector<long> mark = LongProperty(children[i], M().suiteWindow, XA_CARDINAL);
    std::vector<long> owner = LongProperty(children[i], M().netPid, XA_CARDINAL);
    Key marked = mark.size() == 2 ? static_cast<Key>((static_cast<std::uint64_t>(mark[1] & 0xFFFFFFFF) << 32) |
                                                     static_cast<std::uint64_t>(mark[0] & 0xFFFFFFFF))
                                  : 0;
    if (marked == key && !owner.empty() && owner[0] == pid) found = children[i];
  }
  for (unsigned i = 0; i < n && !found && depth > 1; ++i) found = FindMarked(children[i], key, pid, depth - 1);
  if (children) XFree(children);
  return found;
}

// A window that owned windows of this process is gone: they are kept in
// front of no window any more and lead groups of their own (X gives its id
// to the next window made, of whatever program).
void OwnerGone(Window id) {
  detail::ForEachWindow([&](Key, Win& w) {
    if (w.transientFor != id) return;
    w.transientFor = 0;
    w.group = w.id;
    XDeleteProperty(Connection(), w.id, XA_WM_TRANSIENT_FOR);
    WriteWmHints(w);
  });
}

// The windows kept in front of a window (transient for it), of this
// process or another, from the bottom of the stack up.
std::vector<Window> TransientsOf(Window id) {
  Display* dpy = Connection();
  std::vector<Window> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    Window owner = 0;
    XWindowAttributes a;
    if (XGetTransientForHint(dpy, children[i], &owner) && owner == id &&
        XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) {
      out.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return out;
}

// The shown modal dialog of a window: a window transient for it whose
// _NET_WM_STATE says modal, of this process (from what it knows) or of
// another (the window manager's clients, or without one the root's
// children, asked of the server); 0 when there is none.
Window ModalTransientOf(Window id) {
  Display* dpy = Connection();
  Manager& m = M();
  Window mine = 0;
  detail::ForEachWindow([&](Key, Win& w) {
    if (!mine && w.modal && w.mapped && w.transientFor == id) mine = w.id;
  });
  if (mine) return mine;
  std::vector<Window> clients;
  if (Runs()) {
    for (long c : LongProperty(DefaultRootWindow(dpy), m.clientList, XA_WINDOW)) clients.push_back(static_cast<Window>(c));
  } else {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) clients.assign(children, children + n);
    if (children) XFree(children);
  }
  for (Window c : clients) {
    if (detail::FindOnServer(c)) continue;  // this process's: seen above
    Window owner = 0;
    XWindowAttributes a;
    if (!XGetTransientForHint(dpy, c, &owner) || owner != id) continue;
    if (!XGetWindowAttributes(dpy, c, &a) || a.map_state != IsViewable) continue;
    for (long state : LongProperty(c, m.netState, XA_ATOM))
      if (static_cast<Atom>(state) == m.modal) return c;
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

// A window of this process or another comes to the front with the
// keyboard: the window manager is asked (_NET_ACTIVE_WINDOW, as the
// person's wish, the way a pager asks), or without one the display does it,
// with the windows kept in front of it.
void ActivateOnServer(Window id, Time time) {
  Display* dpy = Connection();
  M().interimFocus = 0;
  M().askedAhead = 0;
  M().askedKeyboard = id;
  if (Runs()) {
    XEvent xe{};
    xe.xclient.type = ClientMessage;
    xe.xclient.window = id;
    xe.xclient.message_type = M().activeWindow;
    xe.xclient.format = 32;
    xe.xclient.data.l[0] = 2;  // a pager: what the person asked for
    xe.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &xe);
    return;
  }
  XRaiseWindow(dpy, id);
  detail::RaiseOwned(id);
  XWindowAttributes a;
  if (XGetWindowAttributes(dpy, id, &a) && a.map_state == IsViewable) XSetInputFocus(dpy, id, RevertToParent, time);
}

// The window asks for the person's attention until it gets the keyboard.
void AskAttention(Win& w) {
  if (w.urgent) return;
  w.urgent = true;
  WriteWmHints(w);
  if (w.mapped && Runs()) AskWindowManagerState(w, true, M().demandsAttention, 0);
}

// The server's time at a moment this process saw: at the latest that
// moment (a round trip now, less the time since then rounded up), so that
// the server takes any focus change it made after the moment as later.
Time ServerTimeAt(std::chrono::steady_clock::time_point moment) {
  const Time now = detail::ServerTime();
  const auto since = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - moment).count();
  const auto back = static_cast<Time>(std::max<long long>(since, 0));
  // Time 0 is CurrentTime: the server's first moment at the earliest.
  return back < now ? now - back : 1;
}

// Gives the window the keyboard for a request decided at `decided`; false
// when the server kept it where it is. Held by a window of this process
// or by none, the keyboard goes to the window now; held by another
// program's window, the request carries the server's time of the
// decision (as the X conventions ask of focus requests), so that a window
// the person turned to after it keeps the keyboard (a display thread
// running late carries out a decision the person has since overtaken).
bool TakeKeyboard(Window id, std::chrono::steady_clock::time_point decided) {
  Display* dpy = Connection();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(dpy) || detail::FindOnServer(focus)) {
    XSetInputFocus(dpy, id, RevertToParent, CurrentTime);
    return true;
  }
  XSetInputFocus(dpy, id, RevertToParent, ServerTimeAt(decided));
  XGetInputFocus(dpy, &focus, &revert);
  return focus == id;
}

// Without a window manager nobody else does what one does at a person's
// click: the window clicked comes to the front and takes the keyboard
// (left alone when it has it already).
void FocusOnClick(const Win& w, Time time) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(Connection(), &focus, &revert);
  if (focus != w.id) ActivateOnServer(w.id, time);
}

// The window is on the server and kept in front of the window `owner`
// (transient for it). Whether it is shown is the session's to say: a
// window manager maps it a moment after its program asked.
bool KeptInFrontOf(Window id, Window owner) {
  Display* dpy = Connection();
  XWindowAttributes a;
  Window transientFor = 0;
  return XGetWindowAttributes(dpy, id, &a) && XGetTransientForHint(dpy, id, &transientFor) && transientFor == owner;
}

// Another process's dialog that was up for a window of this one went
// (hidden or destroyed, said or not): the window's keys are its own again.
void ModalOfOtherGone(Window dialog) {
  std::erase_if(M().modalOfOther, [&](const auto& entry) { return entry.second == dialog; });
  std::erase_if(M().offered, [&](const auto& entry) { return entry.second == dialog; });
}

// Tells the window of another process that the dialog is up for it as its
// modal dialog, or no longer (_TQV_MODAL_FOR to the window's process).
void SendModalFor(Window to, Window dialog, bool shown) {
  XEvent xe{};
  xe.xclient.type = ClientMessage;
  xe.xclient.window = to;
  xe.xclient.message_type = M().modalFor;
  xe.xclient.format = 32;
  xe.xclient.data.l[0] = shown ? 1 : 0;
  xe.xclient.data.l[1] = static_cast<long>(dialog);
  XSendEvent(Connection(), to, False, NoEventMask, &xe);
}

// Whether a window manager runs (the window _NET_SUPPORTING_WM_CHECK names
// names itself: one that ended leaves a stale id behind), what it supports
// and the work area of the current desktop (else the whole screen).
void ReadWindowManager(Manager::Hints* wm) {
  Display* dpy = Connection();
  Manager& m = M();
  Window root = DefaultRootWindow(dpy);
  wm->runs = false;
  wm->supports.clear();
  wm->areaX = 0;
  wm->areaY = 0;
  wm->areaW = m.screenW;
  wm->areaH = m.screenH;
  std::vector<long> check = LongProperty(root, m.check, XA_WINDOW);
  if (!check.empty()) {
    std::vector<long> self = LongProperty(static_cast<Window>(check[0]), m.check, XA_WINDOW);
    wm->runs = !self.empty() && self[0] == check[0];
  }
  if (!wm->runs) return;
  std::vector<long> hints = LongProperty(root, m.supported, XA_ATOM);
  if (!hints.empty()) {
    std::vector<Atom> atoms(hints.begin(), hints.end());
    std::vector<char*> names(atoms.size(), nullptr);
    if (XGetAtomNames(dpy, atoms.data(), static_cast<int>(atoms.size()), names.data())) {
      for (char* n : names) {
        if (n) wm->supports.insert(n);
        if (n) XFree(n);
      }
    }
  }
  std::vector<long> area = LongProperty(root, m.workArea, XA_CARDINAL);
  std::vector<long> desktop = LongProperty(root, m.desktop, XA_CARDINAL);
  size_t at = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]) * 4;
  if (at + 4 > area.size()) at = 0;
  if (area.size() >= at + 4) {
    int x = static_cast<int>(std::clamp<long>(area[at], 0, m.screenW - 1));
    int y = static_cast<int>(std::clamp<long>(area[at + 1], 0, m.screenH - 1));
    int w = static_cast<int>(std::min<long>(area[at + 2], m.screenW - x));
    int h = static_cast<int>(std::min<long>(area[at + 3], m.screenH - y));
    if (w > 0 && h > 0) {
      wm->areaX = x;
      wm->areaY = y;
      wm->areaW = w;
      wm->areaH = h;
    }
  }
}

void RefreshWindowManager() {
  Manager& m = M();
  Manager::Hints wm;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    wm = m.hints;
  }
  ReadWindowManager(&wm);
  std::lock_guard<std::mutex> lock(m.mu);
  m.hints = std::move(wm);
}

// A window the window manager manages (mapped, not withdrawn): whether it
// is iconic (WM_STATE, or hidden) and maximised both ways (_NET_WM_STATE).
bool ReadWmState(const Win& w, bool* iconic, bool* maximized) {
  Manager& m = M();
  std::vector<long> state = LongProperty(w.id, m.wmState, m.wmState);
  constexpr long kNormal = 1, kIconic = 3;
  if (state.empty() || (state[0] != kNormal && state[0] != kIconic)) return false;
  bool vert = false, horz = false, hidden = false;
  for (long a : LongProperty(w.id, m.netState, XA_ATOM)) {
    vert = vert || static_cast<Atom>(a) == m.maxVert;
    horz = horz || static_cast<Atom>(a) == m.maxHorz;
    hidden = hidden || static_cast<Atom>(a) == m.hidden;
  }
  *iconic = state[0] == kIconic || hidden;
  *maximized = vert && horz;
  return true;
}

// The connection is open and not lost, and the window manager's hints read
// under its lock.
template <typename F>
auto WithHints(F read) {
  Manager& m = M();
  const bool connected = IsOpen();
  std::lock_guard<std::mutex> lock(m.mu);
  return read(connected, m.hints);
}

}  // namespace

// --- The display thread's half.

void detail::OpenWindowManager(int screenWidth, int screenHeight) {
  Display* dpy = Connection();
  Manager& m = M();
  m.screenW = screenWidth;
  m.screenH = screenHeight;
  m.wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  m.wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  m.netPid = XInternAtom(dpy, "_NET_WM_PID", False);
  m.suiteWindow = XInternAtom(dpy, "_TQV_WINDOW", False);
  m.motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  m.modalFor = XInternAtom(dpy, "_TQV_MODAL_FOR", False);
  m.check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  m.supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
  m.workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
  m.desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
  m.netState = XInternAtom(dpy, "_NET_WM_STATE", False);
  m.maxVert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  m.maxHorz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  m.hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
  m.wmState = XInternAtom(dpy, "WM_STATE", False);
  m.modal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
  m.clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  m.activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  m.demandsAttention = XInternAtom(dpy, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
  // The root's hints tell when a window manager starts or ends and when its work area changes.
  XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
  std::lock_guard<std::mutex> lock(m.mu);
  ReadWindowManager(&m.hints);
}

bool detail::RootPropertyChanged(const XEvent& xe) {
  Manager& m = M();
  if (xe.type != PropertyNotify || xe.xproperty.window != DefaultRootWindow(Connection())) return false;
  Atom a = xe.xproperty.atom;
  if (a == m.check || a == m.supported || a == m.workArea || a == m.desktop) RefreshWindowManager();
  return true;
}

bool detail::OthersWindowDestroyed(const XEvent& xe) {
  if (xe.type == UnmapNotify && !FindOnServer(xe.xunmap.window)) {
    ModalOfOtherGone(xe.xunmap.window);  // another process's dialog up for one of ours
    return true;
  }
  if (xe.type != DestroyNotify || FindOnServer(xe.xdestroywindow.window)) return false;
  OwnerGone(xe.xdestroywindow.window);  // another process's window that owned one of ours
  ModalOfOtherGone(xe.xdestroywindow.window);
  return true;
}

// WM_NORMAL_HINTS: the program's place and size; a window that cannot be
// sized keeps the size it has (min = max).
void detail::WriteNormalHints(const Win& w, int x, int y) {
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
  XSetWMNormalHints(Connection(), w.id, &hints);
}

// _MOTIF_WM_HINTS: no decorations (the toolkit draws its own frame) and the
// functions the window offers: moving and closing always, sizing,
// minimising and maximising as its frame has them.
void detail::WriteMotifHints(const Win& w) {
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  long functions = kMove | kClose;
  if (w.frame.sizable) functions |= kResize;
  if (w.frame.minimizable) functions |= kMinimize;
  if (w.frame.maximizable && w.frame.sizable) functions |= kMaximize;
  long mh[5] = {kFunctions | kDecorations, functions, 0, 0, 0};
  XChangeProperty(Connection(), w.id, M().motifHints, M().motifHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(mh), 5);
}

// The window manager's close request (WM_DELETE_WINDOW) comes to the
// window as a message instead of the window being destroyed.
void detail::TakeCloseRequests(Window id) { XSetWMProtocols(Connection(), id, &M().wmDelete, 1); }

bool detail::IsCloseRequest(const XEvent& xe) {
  return xe.type == ClientMessage && xe.xclient.message_type == M().wmProtocols &&
         static_cast<Atom>(xe.xclient.data.l[0]) == M().wmDelete;
}

// Every window of the suite carries its process (_NET_WM_PID, with the
// machine's name) and the caller's key, so that another process of the
// suite finds it as the owner of a window of its own.
void detail::MarkWindow(Window id, Key key) {
  Display* dpy = Connection();
  long pid = static_cast<long>(getpid());
  XChangeProperty(dpy, id, M().netPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) {
    XTextProperty machine{};
    char* names[1] = {host};
    if (XStringListToTextProperty(names, 1, &machine)) {
      XSetWMClientMachine(dpy, id, &machine);
      XFree(machine.value);
    }
  }
  long mark[2] = {static_cast<long>(key & 0xFFFFFFFFu), static_cast<long>((static_cast<std::uint64_t>(key) >> 32) & 0xFFFFFFFFu)};
  XChangeProperty(dpy, id, M().suiteWindow, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(mark), 2);
}

void detail::SetOwnerNow(Win& w, Key owner, int ownerProcess) {
  Display* dpy = Connection();
  w.owner = owner;
  w.ownerProcess = ownerProcess;
  Window ownerId = 0;
  if (owner && !ownerProcess) {
    if (Win* o = Find(owner)) ownerId = o->id;
  } else if (owner) {
    ownerId = FindMarked(DefaultRootWindow(dpy), owner, ownerProcess, 3);
    // Another process's window: told when it is destroyed (OwnerGone),
    // and taken only when it is still there once watched.
    XWindowAttributes a;
    if (ownerId) XSelectInput(dpy, ownerId, StructureNotifyMask);
    if (ownerId && !XGetWindowAttributes(dpy, ownerId, &a)) ownerId = 0;
  }
  if (ownerId == w.transientFor && w.group) return;
  w.transientFor = ownerId;
  // The owner's group is read first, so that both hints go out together.
  w.group = ownerId ? GroupOf(ownerId) : w.id;
  if (ownerId) {
    XSetTransientForHint(dpy, w.id, ownerId);
  } else {
    XDeleteProperty(dpy, w.id, XA_WM_TRANSIENT_FOR);
  }
  WriteWmHints(w);
  AnnounceModal(w);
}

void detail::OwnerMade(Key key) {
  detail::ForEachWindow([&](Key, Win& w) {
    if (w.owner == key && !w.ownerProcess && !w.transientFor) SetOwnerNow(w, key, 0);
  });
}

void detail::SetStartState(Win& w, bool iconic) {
  w.startIconic = iconic;
  WriteWmHints(w);
}

// Without a window manager nobody else keeps owned windows in front of
// their owner: raised after it, each with the windows it owns in turn.
void detail::RaiseOwned(Window id, int depth) {
  if (Runs() || depth > 8) return;
  for (Window t : TransientsOf(id)) {
    XRaiseWindow(Connection(), t);
    RaiseOwned(t, depth + 1);
  }
}

// A window that has the keyboard goes off the screen (hidden or
// destroyed): the window it was shown for (of this process or another)
// takes the keyboard at once, before the window goes, so that what the
// person types meanwhile reaches a window of the program (and is handed on
// as the program stands when it is taken: to the window it shows next)
// rather than the root window, until the window manager or the program
// gives the keyboard on.
void detail::PassFocusToOwner(const Win& w) {
  Display* dpy = Connection();
  if (!w.transientFor) return;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus != w.id) return;
  XWindowAttributes a;
  if (XGetWindowAttributes(dpy, w.transientFor, &a) && a.map_state == IsViewable) {
    XSetInputFocus(dpy, w.transientFor, RevertToParent, CurrentTime);
    M().interimFocus = w.transientFor;
  }
}

void detail::WindowDestroyed(Key key, Window id) {
  OwnerGone(id);  // windows of other threads it owned
  AskedAheadSettled(id);
  M().modalOfOther.erase(id);
  M().offered.erase(id);
  std::lock_guard<std::mutex> lock(M().mu);
  if (M().keyboard == key) M().keyboard = 0;
}

bool detail::RedirectToModal(const XEvent& xe, const Win& w) {
  // A press, the focus or a close request for a window that a modal dialog
  // is shown for (of this process or another, whose thread may be busy or
  // waiting for the call that shows it) goes to the dialog when it comes:
  // the dialog comes to the front with the keyboard, and the event reaches
  // the window's thread marked as blocked. Without a window manager a
  // press on a window brings it to the front with the keyboard.
  const bool press = (xe.type == ButtonPress || xe.type == ButtonRelease) && xe.xbutton.button <= 3;
  const bool focused = xe.type == FocusIn && (xe.xfocus.mode == NotifyNormal || xe.xfocus.mode == NotifyWhileGrabbed) &&
                       xe.xfocus.detail != NotifyPointer && xe.xfocus.detail != NotifyInferior;
  const bool closing = IsCloseRequest(xe);
  if (w.popup || !(press || focused || closing)) return false;
  const Time time = press ? xe.xbutton.time : CurrentTime;
  if (Window modal = ModalOver(w.id)) {
    if (xe.type != ButtonRelease) ActivateOnServer(modal, time);
    return true;
  }
  if (xe.type == ButtonPress && !Runs()) FocusOnClick(w, time);
  return false;
}

bool detail::IsWmStateProperty(Atom property) { return property == M().netState || property == M().wmState; }

// Tells the sink when the window manager's state of a window changed.
void detail::ReportWmState(Key key, Win& w) {
  if (w.popup || !Runs()) return;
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

bool detail::KeyboardCame(const XEvent& xe, Key key, bool* byPerson) {
  Manager& m = M();
  const bool moved = (xe.xfocus.mode == NotifyNormal || xe.xfocus.mode == NotifyWhileGrabbed) &&
                     xe.xfocus.detail != NotifyPointer && xe.xfocus.detail != NotifyInferior;
  *byPerson = moved && xe.xfocus.window != m.askedKeyboard;
  if (moved) m.askedKeyboard = 0;
  if (xe.xfocus.detail != NotifyPointer) {
    {
      std::lock_guard<std::mutex> lock(m.mu);
      m.keyboard = key;
    }
    // A window that asked for attention has it now.
    if (Win* w = Find(key); w && w->urgent) {
      w->urgent = false;
      WriteWmHints(*w);
      if (w->mapped && Runs()) AskWindowManagerState(*w, false, m.demandsAttention, 0);
    }
  }
  if (xe.xfocus.window == m.interimFocus) {
    // Held for a window that went: the program gives the keyboard on
    // itself (the person's input meanwhile is handed on as it stands).
    m.interimFocus = 0;
    return false;
  }
  if (m.askedAhead) {
    // A window shown before the one asked for last got the keyboard on
    // its way: the one asked for gets it next.
    if (xe.xfocus.window != m.askedAhead) return false;
    m.askedAhead = 0;
  }
  return true;
}

void detail::AskedAheadSettled(Window id) {
  if (M().askedAhead == id) M().askedAhead = 0;
}

void detail::KeyboardWent(const XEvent& xe, Key key) {
  if (xe.xfocus.detail == NotifyPointer || xe.xfocus.detail == NotifyInferior) return;
  std::lock_guard<std::mutex> lock(M().mu);
  if (M().keyboard == key) M().keyboard = 0;
}

void detail::AnnounceModal(Win& w) {
  const Window to = w.modal && w.mapped && w.transientFor && !FindOnServer(w.transientFor) ? w.transientFor : 0;
  if (to == w.announcedTo) return;
  if (w.announcedTo) SendModalFor(w.announcedTo, w.id, false);
  if (to) SendModalFor(to, w.id, true);
  w.announcedTo = to;
}

bool detail::ModalOfOtherCame(const XEvent& xe, const Win& w, ModalOffer* offer) {
  if (xe.type != ClientMessage || xe.xclient.message_type != M().modalFor || xe.xclient.format != 32) return false;
  const Window dialog = static_cast<Window>(xe.xclient.data.l[1]);
  *offer = ModalOffer{};
  if (xe.xclient.data.l[0] == 0) {
    // The dialog up for this window says it went.
    for (auto* dialogs : {&M().modalOfOther, &M().offered}) {
      auto it = dialogs->find(w.id);
      if (it != dialogs->end() && it->second == dialog) dialogs->erase(it);
    }
    return true;
  }
  if (!dialog || FindOnServer(dialog)) return true;
  // Watched first, so that its going is seen even when it goes right after
  // this look (its process killed); then it must be there, kept in front of
  // this window.
  XSelectInput(Connection(), dialog, StructureNotifyMask);
  if (!KeptInFrontOf(dialog, w.id)) return true;
  std::vector<long> mark = LongProperty(dialog, M().suiteWindow, XA_CARDINAL);
  std::vector<long> process = LongProperty(dialog, M().netPid, XA_CARDINAL);
  if (mark.size() != 2 || process.size() != 1) return true;
  offer->dialog = dialog;
  offer->key = static_cast<Key>((static_cast<std::uint64_t>(mark[1] & 0xFFFFFFFF) << 32) |
                                static_cast<std::uint64_t>(mark[0] & 0xFFFFFFFF));
  offer->process = process[0];
  M().offered[w.id] = dialog;
  return true;
}

Window detail::ModalOfOther(Window id) {
  auto it = M().modalOfOther.find(id);
  return it == M().modalOfOther.end() ? 0 : it->second;
}

// --- The calls of display.h.

void HandKeysToModal(Key window, const std::vector<Event>& keys) {
  auto hand = [=] {
    Display* dpy = Connection();
    Win* w = Find(window);
    const Window dialog = w ? detail::ModalOfOther(w->id) : 0;
    if (!dialog) return;  // none up any more: the keys are dropped
    for (const Event& k : keys) {
      XEvent xe{};
      const bool down = k.kind == Event::Kind::kKeyDown;
      xe.xkey.type = down ? KeyPress : KeyRelease;
      xe.xkey.display = dpy;
      xe.xkey.window = dialog;
      xe.xkey.root = DefaultRootWindow(dpy);
      xe.xkey.time = k.time;
      xe.xkey.state = k.serverState;
      xe.xkey.keycode = k.serverKey;
      xe.xkey.same_screen = True;
      XSendEvent(dpy, dialog, False, down ? KeyPressMask : KeyReleaseMask, &xe);
    }
    XFlush(dpy);
  };
  if (detail::OnDisplayThread()) {
    hand();
  } else {
    detail::Post(hand);
  }
}

void TakeModalOfOther(Key window, std::uint64_t dialogServer) {
  detail::Post([=] {
    Win* w = Find(window);
    const Window dialog = static_cast<Window>(dialogServer);
    // Still offered (its going, or a later notice, since would have ended
    // the offer: it was watched) and still there.
    auto offer = w ? M().offered.find(w->id) : M().offered.end();
    if (offer == M().offered.end() || offer->second != dialog) return;
    M().offered.erase(offer);
    if (!KeptInFrontOf(dialog, w->id)) return;
    M().modalOfOther[w->id] = dialog;
    Event e;
    e.kind = Event::Kind::kModalOfOther;
    e.window = window;
    e.blocked = true;
    detail::Emit(e);
  });
}

void DemandAttention(Key window) {
  detail::Post([=] {
    if (Win* w = Find(window)) AskAttention(*w);
  });
}

void SetOwner(Key window, Key owner, int ownerProcess) {
  detail::Post([=] {
    if (Win* w = Find(window)) detail::SetOwnerNow(*w, owner, ownerProcess);
  });
}

void SetFrame(Key window, const Frame& frame) {
  detail::Post([=] {
    Win* w = Find(window);
    if (!w || w->frame == frame) return;
    w->frame = frame;
    detail::WriteMotifHints(*w);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(Connection(), w->id, DefaultRootWindow(Connection()), 0, 0, &x, &y, &child);
    detail::WriteNormalHints(*w, x, y);
  });
}

void Activate(Key window, std::chrono::steady_clock::time_point decided) {
  detail::Post([=] {
    Display* dpy = Connection();
    Win* w = Find(window);
    if (!w) return;
    M().interimFocus = 0;
    XWindowAttributes a;
    const bool viewable = XGetWindowAttributes(dpy, w->id, &a) && a.map_state == IsViewable;
    if (viewable && !TakeKeyboard(w->id, decided)) {
      // The person turned to another program since: the window stays
      // where it is and asks for attention.
      AskAttention(*w);
      return;
    }
    XRaiseWindow(dpy, w->id);
    detail::RaiseOwned(w->id);
    // Shown by the program and not yet by the window manager: it gives the
    // window the keyboard when it shows it (not one that starts or was
    // made iconified, which it does not show).
    const bool showing = w->mapped && !w->iconic && !w->startIconic;
    M().askedAhead = !viewable && showing && Runs() ? w->id : 0;
    if (viewable || M().askedAhead) M().askedKeyboard = w->id;
  });
}

void BeginMoveResize(Key window, int rootX, int rootY, int direction) {
  detail::Post([=] {
    Display* dpy = Connection();
    Win* w = Find(window);
    if (!w) return;
    XUngrabPointer(dpy, CurrentTime);
    XEvent xe{};
    xe.xclient.type = ClientMessage;
    xe.xclient.window = w->id;
    xe.xclient.message_type = XInternAtom(dpy, "_NET_WM_MOVERESIZE", False);
    xe.xclient.format = 32;
    xe.xclient.data.l[0] = rootX;
    xe.xclient.data.l[1] = rootY;
    xe.xclient.data.l[2] = direction;
    xe.xclient.data.l[3] = direction >= 9 ? 0 : 1;  // the keyboard's move and size use no button
    xe.xclient.data.l[4] = 1;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &xe);
  });
}

bool HasWindowManager() {
  return WithHints([](bool connected, const Manager::Hints& h) { return connected && h.runs; });
}

bool WindowManagerSupports(const std::string& hint) {
  return WithHints(
      [&](bool connected, const Manager::Hints& h) { return connected && h.runs && h.supports.count(hint) != 0; });
}

bool WorkArea(int* x, int* y, int* width, int* height) {
  return WithHints([&](bool connected, const Manager::Hints& h) {
    if (!connected || h.areaW <= 0 || h.areaH <= 0) return false;
    *x = h.areaX;
    *y = h.areaY;
    *width = h.areaW;
    *height = h.areaH;
    return true;
  });
}

void SetMaximized(Key window, bool maximized) {
  detail::Post([=] {
    Win* w = Find(window);
    if (!w) return;
    if (!w->mapped) {
      // Not yet the window manager's: the state it starts in.
      w->startMaximized = maximized;
      WriteStartState(*w);
      return;
    }
    AskWindowManagerState(*w, maximized, M().maxVert, M().maxHorz);
  });
}

void SetModal(Key window, bool modal) {
  detail::Post([=] {
    Win* w = Find(window);
    if (!w || w->modal == modal) return;
    w->modal = modal;
    if (w->mapped && Runs()) {
      AskWindowManagerState(*w, modal, M().modal, 0);
    } else {
      WriteStartState(*w);
    }
    detail::AnnounceModal(*w);
  });
}

void Iconify(Key window) {
  detail::Post([=] {
    Win* w = Find(window);
    if (!w) return;
    if (!w->mapped) {
      detail::SetStartState(*w, true);
      return;
    }
    XIconifyWindow(Connection(), w->id, DefaultScreen(Connection()));
  });
}

bool ShownPlacement(Key window, int process, Placement* out, int timeoutMs) {
  if (!IsOpen()) return false;
  struct Answer {
    bool shown = false;
    Placement at;
  };
  auto answer = std::make_shared<Answer>();
  const bool asked = detail::Ask(
      [=] {
        Display* dpy = Connection();
        Window id = 0;
        if (process == 0) {
          if (Win* w = Find(window)) id = w->id;
        } else {
          id = FindMarked(DefaultRootWindow(dpy), window, process, 3);
        }
        XWindowAttributes a;
        Window child = 0;
        int x = 0, y = 0;
        const bool shown = id && XGetWindowAttributes(dpy, id, &a) && a.map_state == IsViewable &&
                           XTranslateCoordinates(dpy, id, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        answer->shown = shown;
        if (shown) answer->at = Placement{x, y, a.width, a.height};
      },
      timeoutMs);
  if (!asked || !answer->shown) return false;
  *out = answer->at;
  return true;
}

Key KeyboardWindow(std::chrono::steady_clock::time_point* knownAt) {
  const bool connected = IsOpen();
  std::lock_guard<std::mutex> lock(M().mu);
  if (knownAt) *knownAt = M().keyboardKnownAt;
  return connected ? M().keyboard : 0;
}

void detail::EventsReadUpTo(std::chrono::steady_clock::time_point moment) {
  std::lock_guard<std::mutex> lock(M().mu);
  M().keyboardKnownAt = moment;
}

}  // namespace tqv::display
