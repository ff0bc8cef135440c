// The CLIPBOARD and PRIMARY selections: text between this process and the
// other clients of the X server. Everything here but the callers' waits
// runs on the display thread.
//
// Owning: the selection window (marked as the suite's) takes a selection
// at the time of the person's input that asked for it and answers TARGETS,
// TIMESTAMP, MULTIPLE and the text targets; a large answer goes in pieces
// (INCR), each once the requestor took the last, and is dropped when the
// requestor's window goes or it takes no piece for kSendStallMs.
//
// Reading: one read at a time, from a window of its own made for it. It has
// one deadline, whatever and however often the owner sends, and takes at
// most kMostSelectionBytes; when it ends (its text came, it failed, or its
// caller gave up) its window is destroyed, so nothing more of that
// transfer can come in and a well-behaved owner stops sending.
#include <X11/Xatom.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/display_thread.h"
#include "platform/display/selections.h"
#include "platform/text/codepage.h"
#include "platform/text/textfile.h"

namespace tqv::display {
namespace {

using Clock = std::chrono::steady_clock;

// Answers larger than this go in pieces (INCR), as the conventions of
// selections ask of data near a request's size limit.
constexpr size_t kIncrementalAbove = 256 * 1024;
constexpr size_t kPiece = 64 * 1024;
// A requestor that takes no piece of an answer for this long stopped reading.
constexpr auto kSendStall = std::chrono::milliseconds(5000);
// The person's key or click this recent asked for the selection at hand;
// anything later (a program's own copy, an automation's) takes the server's
// time instead.
constexpr auto kFreshInput = std::chrono::milliseconds(2000);

// A selection this process owns: the text (Windows-1252, CR LF line ends)
// or, for data that is not text, nothing it converts to.
struct Offer {
  std::string text;
  bool hasText = false;
  bool owning = false;
  Time since = CurrentTime;  // when it was taken (TIMESTAMP)
};

// An answer going out in pieces.
struct Outgoing {
  Atom type = None;
  std::string data;
  size_t sent = 0;
  Clock::time_point deadline;  // for the requestor to take the last piece
};

// The read in flight: asked as UTF8_STRING, then as STRING when the owner
// refuses that.
struct Reading {
  std::uint64_t id = 0;
  std::function<void(SelectionRead, std::string)> done;  // null: none in flight
  Window requestor = None;
  Atom selection = None, target = None, type = None;
  Time time = CurrentTime;
  bool incremental = false;
  std::string data;
  Clock::time_point deadline;
};

struct Selections {
  Atom clipboard = None, primary = XA_PRIMARY, targets = None, timestamp = None, multiple = None, utf8 = None,
       text = None, incr = None, property = None, suiteMark = None, timeProperty = None;
  // Display thread only.
  Window window = None;  // owns this process's selections
  std::map<Atom, Offer> offers;
  std::map<std::pair<Window, Atom>, Outgoing> outgoing;  // by requestor and property
  Reading reading;
  Time inputTime = CurrentTime;  // the person's last key or button
  Clock::time_point inputSeen;
  std::vector<XID> gone;  // windows the server said are gone
  // Any thread.
  std::atomic<size_t> sends{0};
  std::atomic<std::uint64_t> nextRead{1};
  std::mutex mu;  // the callers' waits
  std::condition_variable cv;
};

Selections& Sel() {
  static Selections* s = new Selections;
  return *s;
}

Display* D() { return detail::Connection(); }

// Selections hold the desktop's text: UTF-8 or Latin-1, lines ending in LF.
std::string SelectionForm(const std::string& ansi, bool utf8) {
  std::string lf = tqv::text::CrLfToLf(ansi);
  return utf8 ? tqv::text::AnsiToUtf8(lf) : tqv::text::AnsiToLatin1(lf);
}
std::string FromSelectionForm(const std::string& bytes, bool utf8) {
  return tqv::text::LfToCrLf(utf8 ? tqv::text::Utf8ToAnsi(bytes) : tqv::text::Latin1ToAnsi(bytes));
}

// The window that owns this process's selections; marked as the suite's,
// so that other processes of the suite do not take their own data back in.
Window SelectionWindow() {
  Selections& s = Sel();
  if (!s.window) {
    s.window = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(D(), s.window, PropertyChangeMask);
    long one = 1;
    XChangeProperty(D(), s.window, s.suiteMark, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&one), 1);
  }
  return s.window;
}

bool OwnedBySuite(Window owner) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool marked = XGetWindowProperty(D(), owner, Sel().suiteMark, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                   &after, &data) == Success &&
                type != None;
  if (data) XFree(data);
  return marked;
}

}  // namespace

Time detail::ServerTime() {
  Selections& s = Sel();
  Window w = SelectionWindow();
  XChangeProperty(D(), w, s.timeProperty, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  struct Match {
    Window window;
    Atom atom;
  } match{w, s.timeProperty};
  XEvent e;
  XIfEvent(
      D(), &e,
      [](Display*, XEvent* ev, XPointer arg) -> Bool {
        const Match* m = reinterpret_cast<const Match*>(arg);
        return ev->type == PropertyNotify && ev->xproperty.window == m->window && ev->xproperty.atom == m->atom;
      },
      reinterpret_cast<XPointer>(&match));
  return e.xproperty.time;
}

namespace {

// The time to take or ask for a selection with: that of the person's input
// that asked for it, else the server's now.
Time RequestTime() {
  Selections& s = Sel();
  if (s.inputTime != CurrentTime && Clock::now() - s.inputSeen < kFreshInput) return s.inputTime;
  return detail::ServerTime();
}

void CountSends() { Sel().sends = Sel().outgoing.size(); }

// --- Owning ---

void StartSend(Window requestor, Atom property, Atom type, std::string data) {
  Selections& s = Sel();
  long size = static_cast<long>(data.size());
  XSelectInput(D(), requestor, PropertyChangeMask | StructureNotifyMask);
  XChangeProperty(D(), requestor, property, s.incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
  s.outgoing[{requestor, property}] = Outgoing{type, std::move(data), 0, Clock::now() + kSendStall};
  CountSends();
}

bool Sending(Window requestor) {
  auto it = Sel().outgoing.lower_bound({requestor, 0});
  return it != Sel().outgoing.end() && it->first.first == requestor;
}

void EndSend(std::map<std::pair<Window, Atom>, Outgoing>::iterator it) {
  Window requestor = it->first.first;
  Sel().outgoing.erase(it);
  if (!Sending(requestor)) XSelectInput(D(), requestor, NoEventMask);
  CountSends();
}

// The requestor's window is gone: nothing of what went to it can be taken.
void DropSends(Window requestor) {
  auto& out = Sel().outgoing;
  for (auto it = out.lower_bound({requestor, 0}); it != out.end() && it->first.first == requestor;) it = out.erase(it);
  CountSends();
}

// The requestor took the last piece (or the notice of pieces to come): the next one.
void ContinueSend(const XPropertyEvent& p) {
  if (p.state != PropertyDelete) return;
  auto it = Sel().outgoing.find({p.window, p.atom});
  if (it == Sel().outgoing.end()) return;
  Outgoing& out = it->second;
  size_t n = std::min(kPiece, out.data.size() - out.sent);
  XChangeProperty(D(), p.window, p.atom, out.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(out.data.data() + out.sent), static_cast<int>(n));
  out.sent += n;
  out.deadline = Clock::now() + kSendStall;
  if (n == 0) EndSend(it);  // the empty piece ends it
}

// One target's answer into the requestor's property; false: refused.
bool Convert(Window requestor, Atom target, Atom property, const Offer& offer) {
  Selections& s = Sel();
  if (target == s.targets) {
    Atom list[6] = {s.targets, s.timestamp, s.multiple, s.utf8, XA_STRING, s.text};
    XChangeProperty(D(), requestor, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list),
                    offer.hasText ? 6 : 3);
    return true;
  }
  if (target == s.timestamp) {
    long since = static_cast<long>(offer.since);
    XChangeProperty(D(), requestor, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&since),
                    1);
    return true;
  }
  if (offer.hasText && (target == s.utf8 || target == XA_STRING || target == s.text)) {
    // TEXT is answered in the richer of the two forms.
    Atom type = target == XA_STRING ? XA_STRING : s.utf8;
    std::string data = SelectionForm(offer.text, type == s.utf8);
    if (data.size() > kIncrementalAbove) {
      StartSend(requestor, property, type, std::move(data));
    } else {
      XChangeProperty(D(), requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    }
    return true;
  }
  return false;
}

// MULTIPLE: the requestor's property holds pairs of a target and a
// property; each is answered, and a refused one's property becomes None.
bool AnswerMultiple(const XSelectionRequestEvent& r, const Offer& offer) {
  if (r.property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool read = XGetWindowProperty(D(), r.requestor, r.property, 0, 1024, False, AnyPropertyType, &type, &format, &n,
                                 &after, &data) == Success;
  std::vector<long> pairs;
  if (read && data && format == 32) pairs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
  if (data) XFree(data);
  if (!read || format != 32 || pairs.size() % 2 != 0) return false;
  bool refused = false;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    Atom target = static_cast<Atom>(pairs[i]), property = static_cast<Atom>(pairs[i + 1]);
    if (target == Sel().multiple || property == None || !Convert(r.requestor, target, property, offer)) {
      pairs[i + 1] = static_cast<long>(None);
      refused = true;
    }
  }
  if (refused) {
    XChangeProperty(D(), r.requestor, r.property, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
  }
  return true;
}

void AnswerRequest(const XSelectionRequestEvent& r) {
  Selections& s = Sel();
  XSelectionEvent ev{};
  ev.type = SelectionNotify;
  ev.display = r.display;
  ev.requestor = r.requestor;
  ev.selection = r.selection;
  ev.target = r.target;
  ev.time = r.time;
  ev.property = None;
  auto offer = s.offers.find(r.selection);
  if (offer != s.offers.end() && offer->second.owning) {
    if (r.target == s.multiple) {
      if (AnswerMultiple(r, offer->second)) ev.property = r.property;
    } else {
      Atom property = r.property == None ? r.target : r.property;  // an old client's request
      if (Convert(r.requestor, r.target, property, offer->second)) ev.property = property;
    }
  }
  XSendEvent(D(), r.requestor, False, 0, reinterpret_cast<XEvent*>(&ev));
}

// --- Reading ---

void FinishReading(SelectionRead outcome) {
  Selections& s = Sel();
  Reading r = std::move(s.reading);
  s.reading = Reading{};
  // What the owner may still send has nowhere to go.
  if (r.requestor) XDestroyWindow(D(), r.requestor);
  if (!r.done) return;
  if (outcome == SelectionRead::kText) {
    r.done(outcome, FromSelectionForm(r.data, r.type != XA_STRING));
  } else {
    r.done(outcome, std::string());
  }
}

enum class Took { kOk, kTooLarge, kFailed };

// Takes (reads and deletes) the property the owner put the answer, or a
// piece of it, in: at most `most` bytes of text, or the 32-bit items of
// the notice of pieces.
Took TakeProperty(Window w, Atom property, size_t most, std::string* bytes, Atom* type, long* first) {
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // One unit more than the most asks whether there is more than that.
  long units = static_cast<long>(most / 4 + 1);
  if (XGetWindowProperty(D(), w, property, 0, units, True, AnyPropertyType, type, &format, &n, &after, &data) !=
      Success) {
    return Took::kFailed;
  }
  Took took = Took::kOk;
  if (format == 8) {
    if (after > 0 || n > most) took = Took::kTooLarge;
    else bytes->assign(reinterpret_cast<char*>(data), n);
  } else if (format == 32 && n > 0) {
    *first = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return took;
}

void SelectionArrived(const XSelectionEvent& e) {
  Selections& s = Sel();
  Reading& r = s.reading;
  if (!r.done || e.requestor != r.requestor || e.selection != r.selection || r.incremental) return;
  if (e.property == None) {
    if (r.target == s.utf8) {
      // An owner that knows no UTF-8: Latin-1.
      r.target = XA_STRING;
      XConvertSelection(D(), r.selection, XA_STRING, s.property, r.requestor, r.time);
      return;
    }
    FinishReading(SelectionRead::kFailed);
    return;
  }
  std::string bytes;
  Atom type = None;
  long announced = 0;
  if (TakeProperty(r.requestor, e.property, kMostSelectionBytes, &bytes, &type, &announced) != Took::kOk) {
    FinishReading(SelectionRead::kFailed);
    return;
  }
  if (type == s.incr) {
    // Taking the notice (deleting the property) asked for the first piece.
    if (announced < 0 || static_cast<unsigned long>(announced) > kMostSelectionBytes) {
      FinishReading(SelectionRead::kFailed);
      return;
    }
    r.incremental = true;
    return;
  }
  r.type = type;
  r.data = std::move(bytes);
  FinishReading(SelectionRead::kText);
}

void PieceArrived(const XPropertyEvent& p) {
  Selections& s = Sel();
  Reading& r = s.reading;
  if (!r.incremental || p.state != PropertyNewValue || p.atom != s.property) return;
  std::string bytes;
  Atom type = None;
  long unused = 0;
  if (TakeProperty(r.requestor, s.property, kMostSelectionBytes - r.data.size(), &bytes, &type, &unused) !=
      Took::kOk) {
    FinishReading(SelectionRead::kFailed);
    return;
  }
  if (bytes.empty()) {
    FinishReading(SelectionRead::kText);
    return;
  }
  r.type = type;
  r.data += bytes;
}

void BeginRead(std::uint64_t id, Atom Selections::*which, bool outsideOnly, Clock::time_point deadline,
               std::function<void(SelectionRead, std::string)> done) {
  Selections& s = Sel();
  if (Clock::now() >= deadline) {
    done(SelectionRead::kFailed, std::string());
    return;
  }
  Atom selection = s.*which;
  // The server's answer decides, not our flag: the SelectionClear that
  // tells us another client took the selection may still be queued.
  Window owner = XGetSelectionOwner(D(), selection);
  Offer& offer = s.offers[selection];
  offer.owning = owner == SelectionWindow();
  if (owner == None || (outsideOnly && (offer.owning || OwnedBySuite(owner)))) {
    done(SelectionRead::kNoOwner, std::string());
    return;
  }
  if (offer.owning) {
    done(offer.hasText ? SelectionRead::kText : SelectionRead::kFailed, offer.hasText ? offer.text : std::string());
    return;
  }
  if (s.reading.done) FinishReading(SelectionRead::kFailed);
  Reading& r = s.reading;
  r.id = id;
  r.done = std::move(done);
  r.selection = selection;
  r.target = s.utf8;
  r.deadline = deadline;
  r.time = RequestTime();
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  r.requestor = XCreateWindow(D(), DefaultRootWindow(D()), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
  XConvertSelection(D(), selection, s.utf8, s.property, r.requestor, r.time);
}

// The caller gave up: the read ends if it is still this one.
void AbandonRead(std::uint64_t id) {
  if (Sel().reading.done && Sel().reading.id == id) FinishReading(SelectionRead::kFailed);
}

// --- The callers' side ---

void TakeSelection(Atom Selections::*which, const std::string* text) {
  bool hasText = text != nullptr;
  std::string copy = text ? *text : std::string();
  detail::Post([=] {
    Selections& s = Sel();
    Atom selection = s.*which;
    Offer& offer = s.offers[selection];
    offer.text = copy;
    offer.hasText = hasText;
    offer.since = RequestTime();
    XSetSelectionOwner(D(), selection, SelectionWindow(), offer.since);
    offer.owning = XGetSelectionOwner(D(), selection) == SelectionWindow();
  });
}

SelectionRead ReadSelection(Atom Selections::*which, bool outsideOnly, std::string* text, int timeoutMs) {
  if (!IsOpen()) return SelectionRead::kNoOwner;
  Selections& s = Sel();
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::clamp(timeoutMs, 0, kMostSelectionReadMs));
  struct Result {
    bool done = false;
    SelectionRead outcome = SelectionRead::kFailed;
    std::string text;
  };
  auto result = std::make_shared<Result>();
  auto done = [result](SelectionRead outcome, std::string t) {
    std::lock_guard<std::mutex> lock(Sel().mu);
    result->done = true;
    result->outcome = outcome;
    result->text = std::move(t);
    Sel().cv.notify_all();
  };
  const std::uint64_t id = s.nextRead++;
  detail::Post([=] { BeginRead(id, which, outsideOnly, deadline, done); });
  std::unique_lock<std::mutex> lock(s.mu);
  if (!s.cv.wait_until(lock, deadline, [&] { return result->done; })) {
    lock.unlock();
    // The display thread ends it at the same deadline; this ends it at once.
    detail::Post([id] { AbandonRead(id); });
    return SelectionRead::kFailed;
  }
  if (result->outcome == SelectionRead::kText && text) *text = std::move(result->text);
  return result->outcome;
}

}  // namespace

namespace detail {

void OpenSelections() {
  Selections& s = Sel();
  Display* d = D();
  s.clipboard = XInternAtom(d, "CLIPBOARD", False);
  s.targets = XInternAtom(d, "TARGETS", False);
  s.timestamp = XInternAtom(d, "TIMESTAMP", False);
  s.multiple = XInternAtom(d, "MULTIPLE", False);
  s.utf8 = XInternAtom(d, "UTF8_STRING", False);
  s.text = XInternAtom(d, "TEXT", False);
  s.incr = XInternAtom(d, "INCR", False);
  s.property = XInternAtom(d, "TQV_SELECTION", False);
  s.suiteMark = XInternAtom(d, "_TQV_SESSION_CLIPBOARD", False);
  s.timeProperty = XInternAtom(d, "_TQV_TIME", False);
}

bool SelectionEvent(const XEvent& e) {
  Selections& s = Sel();
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
      // The time of the person's input, for the selection it may ask for.
      s.inputTime = e.type == KeyPress || e.type == KeyRelease ? e.xkey.time : e.xbutton.time;
      s.inputSeen = Clock::now();
      return false;
    case SelectionRequest:
      AnswerRequest(e.xselectionrequest);
      return true;
    case SelectionClear: {
      auto offer = s.offers.find(e.xselectionclear.selection);
      if (offer != s.offers.end() && e.xselectionclear.window == s.window) offer->second.owning = false;
      return true;
    }
    case SelectionNotify:
      SelectionArrived(e.xselection);
      return true;
    case PropertyNotify:
      if (s.window && e.xproperty.window == s.window) return true;  // a time stamp asked of the server
      if (s.reading.requestor && e.xproperty.window == s.reading.requestor) {
        PieceArrived(e.xproperty);
        return true;
      }
      if (Sending(e.xproperty.window)) {
        ContinueSend(e.xproperty);
        return true;
      }
      return false;
    case DestroyNotify:
      if (!Sending(e.xdestroywindow.window)) return false;
      DropSends(e.xdestroywindow.window);
      return true;
    default:
      return false;
  }
}

int SelectionWaitMs() {
  Selections& s = Sel();
  if (!s.gone.empty()) return 0;
  bool any = false;
  Clock::time_point next;
  auto consider = [&](Clock::time_point t) {
    if (!any || t < next) next = t;
    any = true;
  };
  if (s.reading.done) consider(s.reading.deadline);
  for (const auto& [key, out] : s.outgoing) consider(out.deadline);
  if (!any) return -1;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

void SelectionTick() {
  Selections& s = Sel();
  std::vector<XID> gone;
  gone.swap(s.gone);
  for (XID w : gone) DropSends(w);
  const auto now = Clock::now();
  if (s.reading.done && now >= s.reading.deadline) FinishReading(SelectionRead::kFailed);
  for (auto it = s.outgoing.begin(); it != s.outgoing.end();) {
    auto here = it++;
    // The requestor stopped reading.
    if (now >= here->second.deadline) EndSend(here);
  }
}

void SelectionWindowGone(XID window) {
  if (Sending(window)) Sel().gone.push_back(window);
}

}  // namespace detail

void OfferClipboard(const std::string* text) { TakeSelection(&Selections::clipboard, text); }

SelectionRead OutsideClipboardText(std::string* text, int timeoutMs) {
  return ReadSelection(&Selections::clipboard, true, text, timeoutMs);
}

void OfferPrimary(const std::string& text) { TakeSelection(&Selections::primary, &text); }

bool PrimaryText(std::string* text, int timeoutMs) {
  return ReadSelection(&Selections::primary, false, text, timeoutMs) == SelectionRead::kText;
}

size_t SelectionSendsInProgress() { return Sel().sends; }

}  // namespace tqv::display
