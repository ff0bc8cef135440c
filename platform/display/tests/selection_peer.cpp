// Another X11 client at a test's display, for the tests of selections: it
// owns CLIPBOARD or PRIMARY and answers as a faulty owner does, or reads a
// selection as a requestor that asks for what owners must answer, or that
// stops reading half way. It writes what happens as lines on its standard
// output (flushed at once), which the tests wait for.
//
//   own SELECTION silent              takes the selection, never answers
//   own SELECTION trickle TEXT MS     answers in pieces (INCR) of one byte, one every MS ms
//   own SELECTION endless BYTES       answers in pieces of BYTES bytes that never end
//   own SELECTION dies BYTES          answers in pieces; ends the process after the first
//   own SELECTION text TEXT           answers TEXT at once
//   ask SELECTION                     asks TARGETS, TIMESTAMP and MULTIPLE of the owner
//   read SELECTION stall|leave        asks UTF8_STRING, takes the first piece of a piecewise
//                                     answer, then reads no more (stall) or destroys its window
//                                     and ends (leave)
//
// Lines: "owned T" (the selection taken at server time T), "request TARGET
// T" (a request and its time stamp), "gone N" (the requestor went away after
// N bytes), "now T", "targets A B ...", "timestamp T", "multiple TARGET=TEXT"
// or "multiple TARGET refused", "took first piece", "stalled", "left",
// "whole N" (an answer not in pieces, N bytes), "refused".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* g_dpy = nullptr;
Window g_window = 0;
// A requestor whose window went away (BadWindow on a piece for it).
Window g_badWindow = 0;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int OnError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow) g_badWindow = e->resourceid;
  return 0;
}

Atom A(const char* name) { return XInternAtom(g_dpy, name, False); }

std::string Name(Atom a) {
  if (a == None) return "None";
  char* n = XGetAtomName(g_dpy, a);
  std::string s = n ? n : "?";
  if (n) XFree(n);
  return s;
}

// The server's time now: the time stamp of a change to a property of ours.
Time ServerTime() {
  Atom stamp = A("TQV_PEER_TIME");
  XChangeProperty(g_dpy, g_window, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  XEvent e;
  for (;;) {
    XWindowEvent(g_dpy, g_window, PropertyChangeMask, &e);
    if (e.xproperty.atom == stamp) return e.xproperty.time;
  }
}

// Waits up to ms for the next event (false: none came).
bool NextEvent(XEvent* e, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (XPending(g_dpy)) {
      XNextEvent(g_dpy, e);
      return true;
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (ms >= 0 && left <= 0) return false;
    pollfd p{ConnectionNumber(g_dpy), POLLIN, 0};
    poll(&p, 1, ms < 0 ? -1 : left);
  }
}

// --- owning -----------------------------------------------------------------

struct Transfer {
  Window requestor = 0;
  Atom property = 0, type = 0;
  size_t sent = 0;
  int pieces = 0;
  bool active = false;
  std::chrono::steady_clock::time_point next;  // trickle: when the next piece may go
  bool waitingForDelete = false;
};

void Notify(const XSelectionRequestEvent& r, Atom property) {
  XSelectionEvent ev{};
  ev.type = SelectionNotify;
  ev.requestor = r.requestor;
  ev.selection = r.selection;
  ev.target = r.target;
  ev.time = r.time;
  ev.property = property;
  XSendEvent(g_dpy, r.requestor, False, 0, reinterpret_cast<XEvent*>(&ev));
}

int Own(Atom selection, const std::string& mode, const std::string& arg, int ms) {
  XSetSelectionOwner(g_dpy, selection, g_window, ServerTime());
  if (XGetSelectionOwner(g_dpy, selection) != g_window) {
    Say("refused");
    return 1;
  }
  Say("owned " + std::to_string(ServerTime()));
  const Atom utf8 = A("UTF8_STRING"), incr = A("INCR");
  const size_t pieceBytes = mode == "endless" || mode == "dies" ? std::strtoul(arg.c_str(), nullptr, 10) : 1;
  Transfer t;
  for (;;) {
    int wait = -1;
    if (t.active && mode == "trickle" && !t.waitingForDelete) {
      wait = std::max<int>(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   t.next - std::chrono::steady_clock::now())
                                                   .count()));
    }
    XEvent e;
    bool got = NextEvent(&e, wait);
    if (g_badWindow && t.active && g_badWindow == t.requestor) {
      Say("gone " + std::to_string(t.sent));
      t = Transfer{};
    }
    g_badWindow = 0;
    if (got && e.type == SelectionRequest) {
      XSelectionRequestEvent& r = e.xselectionrequest;
      Say("request " + Name(r.target) + " " + std::to_string(r.time));
      if (mode == "silent") continue;
      Atom property = r.property == None ? r.target : r.property;
      if (r.target != utf8 && r.target != XA_STRING) {
        Notify(r, None);
        continue;
      }
      if (mode == "text") {
        XChangeProperty(g_dpy, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(arg.data()), static_cast<int>(arg.size()));
        Notify(r, property);
        XFlush(g_dpy);
        continue;
      }
      XSelectInput(g_dpy, r.requestor, PropertyChangeMask | StructureNotifyMask);
      long size = mode == "trickle" ? static_cast<long>(arg.size()) : 1L << 20;
      XChangeProperty(g_dpy, r.requestor, property, incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size),
                      1);
      Notify(r, property);
      XFlush(g_dpy);
      t = Transfer{r.requestor, property, r.target, 0, 0, true, std::chrono::steady_clock::now(), true};
      continue;
    }
    if (got && e.type == DestroyNotify && t.active && e.xdestroywindow.window == t.requestor) {
      Say("gone " + std::to_string(t.sent));
      t = Transfer{};
      continue;
    }
    if (got && e.type == PropertyNotify && t.active && e.xproperty.window == t.requestor &&
        e.xproperty.atom == t.property && e.xproperty.state == PropertyDelete) {
      // The requestor took the last piece (or the INCR notice): the next one.
      if (mode == "dies" && t.pieces == 1) {
        Say("dying " + std::to_string(t.sent));
        std::_Exit(0);
      }
      t.waitingForDelete = false;
      t.next = std::chrono::steady_clock::now() + std::chrono::milliseconds(mode == "trickle" ? ms : 0);
      if (mode == "trickle") continue;
    }
    if (!t.active || t.waitingForDelete) continue;
    if (mode == "trickle" && std::chrono::steady_clock::now() < t.next) continue;
    std::string piece;
    if (mode == "trickle") {
      if (t.sent < arg.size()) piece = arg.substr(t.sent, 1);
    } else {
      piece.assign(pieceBytes, 'x');
    }
    XChangeProperty(g_dpy, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
    XSync(g_dpy, False);
    if (g_badWindow == t.requestor) {
      Say("gone " + std::to_string(t.sent));
      t = Transfer{};
      g_badWindow = 0;
      continue;
    }
    t.sent += piece.size();
    ++t.pieces;
    t.waitingForDelete = true;
    if (piece.empty()) {
      Say("sent " + std::to_string(t.sent));
      XSelectInput(g_dpy, t.requestor, NoEventMask);
      t = Transfer{};
    }
  }
}

// --- reading ----------------------------------------------------------------

// Waits for the owner's answer to a conversion; false when refused or none came.
bool Convert(Atom selection, Atom target, Atom property, Time time, int ms = 5000) {
  XConvertSelection(g_dpy, selection, target, property, g_window, time);
  XEvent e;
  while (NextEvent(&e, ms)) {
    if (e.type == SelectionNotify && e.xselection.target == target) return e.xselection.property != None;
  }
  return false;
}

std::vector<unsigned char> Take(Atom property, Atom* type, int* format, unsigned long* items) {
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> out;
  if (XGetWindowProperty(g_dpy, g_window, property, 0, 1 << 24, True, AnyPropertyType, type, format, items, &after,
                         &data) == Success &&
      data) {
    size_t unit = *format == 32 ? sizeof(long) : static_cast<size_t>(*format / 8);
    out.assign(data, data + *items * unit);
  }
  if (data) XFree(data);
  return out;
}

std::vector<long> Longs(const std::vector<unsigned char>& bytes) {
  std::vector<long> v(bytes.size() / sizeof(long));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(long));
  return v;
}

int Ask(Atom selection) {
  Time now = ServerTime();
  Say("now " + std::to_string(now));
  Atom property = A("TQV_PEER_ANSWER"), type = None;
  int format = 0;
  unsigned long items = 0;
  std::string line = "targets";
  if (Convert(selection, A("TARGETS"), property, now)) {
    for (long a : Longs(Take(property, &type, &format, &items))) line += " " + Name(static_cast<Atom>(a));
    Say(line);
  } else {
    Say("targets refused");
  }
  if (Convert(selection, A("TIMESTAMP"), property, now)) {
    std::vector<long> t = Longs(Take(property, &type, &format, &items));
    Say("timestamp " + (t.empty() ? std::string("none") : std::to_string(static_cast<unsigned long>(t[0]))));
  } else {
    Say("timestamp refused");
  }
  // MULTIPLE: the pairs of target and property go in a property of ours.
  const Atom asked[3] = {A("UTF8_STRING"), XA_STRING, A("TQV_PEER_NO_SUCH_TARGET")};
  const Atom into[3] = {A("TQV_PEER_M1"), A("TQV_PEER_M2"), A("TQV_PEER_M3")};
  long pairs[6];
  for (int i = 0; i < 3; ++i) {
    pairs[2 * i] = static_cast<long>(asked[i]);
    pairs[2 * i + 1] = static_cast<long>(into[i]);
  }
  Atom list = A("TQV_PEER_MULTIPLE");
  XChangeProperty(g_dpy, g_window, list, A("ATOM_PAIR"), 32, PropModeReplace, reinterpret_cast<unsigned char*>(pairs),
                  6);
  if (!Convert(selection, A("MULTIPLE"), list, now)) {
    Say("multiple refused");
    return 0;
  }
  std::vector<long> answered = Longs(Take(list, &type, &format, &items));
  for (size_t i = 0; i + 1 < answered.size(); i += 2) {
    Atom target = static_cast<Atom>(answered[i]), prop = static_cast<Atom>(answered[i + 1]);
    if (prop == None) {
      Say("multiple " + Name(target) + " refused");
      continue;
    }
    std::vector<unsigned char> text = Take(prop, &type, &format, &items);
    Say("multiple " + Name(target) + "=" + std::string(text.begin(), text.end()));
  }
  return 0;
}

int Read(Atom selection, const std::string& how) {
  Atom property = A("TQV_PEER_ANSWER"), type = None;
  int format = 0;
  unsigned long items = 0;
  if (!Convert(selection, A("UTF8_STRING"), property, ServerTime())) {
    Say("refused");
    return 1;
  }
  // Taking the INCR notice (deleting it) asks for the first piece.
  std::vector<unsigned char> first = Take(property, &type, &format, &items);
  if (type != A("INCR")) {
    Say("whole " + std::to_string(first.size()));
    return 0;
  }
  XEvent e;
  for (;;) {
    if (!NextEvent(&e, 5000)) {
      Say("no piece");
      return 1;
    }
    if (e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue) break;
  }
  Take(property, &type, &format, &items);
  Say("took first piece");
  if (how == "leave") {
    XDestroyWindow(g_dpy, g_window);
    XSync(g_dpy, False);
    Say("left");
    return 0;
  }
  Say("stalled");
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tqv-selection-peer own|ask|read SELECTION ...\n");
    return 2;
  }
  g_dpy = XOpenDisplay(nullptr);
  if (!g_dpy) {
    std::fprintf(stderr, "tqv-selection-peer: no display\n");
    return 2;
  }
  XSetErrorHandler(OnError);
  g_window = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(g_dpy, g_window, PropertyChangeMask);
  Atom selection = args[1] == "primary" ? XA_PRIMARY : A("CLIPBOARD");
  if (args[0] == "own" && args.size() >= 3) {
    std::string arg = args.size() >= 4 ? args[3] : std::string();
    int ms = args.size() >= 5 ? std::atoi(args[4].c_str()) : 0;
    return Own(selection, args[2], arg, ms);
  }
  if (args[0] == "ask") return Ask(selection);
  if (args[0] == "read" && args.size() >= 3) return Read(selection, args[2]);
  std::fprintf(stderr, "tqv-selection-peer: unknown mode\n");
  return 2;
}
