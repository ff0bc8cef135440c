// The DDE server toolkit: main window, loop, timers, logger and the DDE
// conversations that call the protocol's callbacks.
#include "outside/ddeserverkit/ddekit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/dde/dde.h"
#include "platform/fs/native_files.h"
#include "platform/log/log_file.h"
#include "platform/machine/machine.h"
#include "platform/memory/hglobal.h"
#include "platform/process/process.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/session/window_watch.h"
#include "platform/session/wire.h"
#include "platform/text/codepage.h"
#include "platform/text/hex_digits.h"
#include "platform/text/letter_case.h"
#include "platform/text/numbers.h"
#include "platform/ui/ui.h"

namespace ddekit {

namespace {

constexpr short kCfText = 1;
constexpr const char* kConversationClass = "DdeKitConversation";
constexpr const char* kStartupClass = "DdeKitStartup";
// Posted by the session to a conversation's window when its client window
// is gone (wParam: the client window).
constexpr UINT kClientGone = WM_APP + 1;
// How long a client may take to take the answer to its initiate: the time
// a desktop gives a window before taking it for hung.
constexpr UINT kAnswerLimitMs = tqv::session::wire::kHungMs;

// A finite number (no "inf" or "nan") as the nearest single-precision
// value: 16777217 is 16777216, 1e-50 is 0, and up to half a step above the
// largest single-precision value is that value. Nothing for a text that is
// no number or a number beyond that.
std::optional<float> SinglePrecision(std::string_view text) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  // Half a step (2^103) above the largest value rounds to infinity.
  constexpr double kBeyond = kLargest + 0x1p103;
  std::optional<double> d = tqv::text::ParseDouble(text);
  if (!d || !std::isfinite(*d) || std::fabs(*d) >= kBeyond) return std::nullopt;
  if (std::fabs(*d) > kLargest) return static_cast<float>(std::copysign(kLargest, *d));
  return static_cast<float>(*d);
}

std::string AtomText(ATOM atom) {
  char buffer[256] = {};
  UINT n = atom ? GlobalGetAtomNameA(atom, buffer, sizeof buffer) : 0;
  return std::string(buffer, n);
}

bool OtherProcess(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid != ::GetCurrentProcessId();
}

// A real as "%.7g" writes it, with 8 or 9 significant digits where 7 do not
// read back as the same single-precision value: the client gets the value
// the device gave, not one rounded to 7 digits (12345678 was 1.234568e+07).
std::string RealText(float v) {
  char buffer[64];
  std::to_chars_result r{};
  for (int digits = 7; digits <= 9; ++digits) {
    r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
    float back = 0.0f;
    auto [end, ec] = std::from_chars(buffer, r.ptr, back);
    if (ec == std::errc() && end == r.ptr && back == v) break;
  }
  return std::string(buffer, r.ptr);
}

Kit* g_kit = nullptr;  // one toolkit per process

}  // namespace

struct Kit::Point {
  Topic* topic = nullptr;
  std::string item;  // upper case
  HPROT hProt = nullptr;
  int ptType = PT_INTEGER;
  bool active = false;
  bool hasValue = false;
  std::string text;  // the value in CF_TEXT form
  int advises = 0;
  int waiting = 0;  // requests waiting for the first value
};

struct Kit::Topic {
  std::string name;  // upper case
  HLOGDEV hLogDev = nullptr;
  IDLD id = 0;
  int conversations = 0;
  std::vector<std::unique_ptr<Point>> points;
};

struct Kit::Conversation {
  HWND self = nullptr;
  HWND client = nullptr;
  // The client's window is of another process: what we post it is copied
  // there, so our blocks stay ours (asked once: a window keeps its process).
  bool clientElsewhere = true;
  Topic* topic = nullptr;
  struct Advise {
    Point* point;
    bool ackReq;
    bool deferUpd;
  };
  std::vector<Advise> advises;
  // A request waiting for its point's first value. The client's item atom
  // was let go when it came: a session that ends and another that follows
  // (rejoin) number atoms anew, so none is held across time; the answer
  // carries an atom made for it.
  struct Waiting {
    Point* point;
    DWORD deadline;
  };
  std::vector<Waiting> waiting;
};

BOOL WWVerifyComDlgRev(int version) { return version * 100 <= kDialogLibraryVersion ? 1 : 0; }

void WWDisplayConfigNotAllow(HWND owner, const std::string& caption) {
  MessageBoxA(owner, "Configuration is not allowed while topics are in use.", caption.c_str(),
              MB_OK | MB_ICONEXCLAMATION);
}

void WWDisplayErrorReading(HWND owner, const std::string& caption, const std::string& file) {
  std::string text = "Error reading the configuration file " + file;
  MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

void WWCenterDialog(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT d{}, o{};
  GetWindowRect(dialog, &d);
  if (owner) GetWindowRect(owner, &o);
  else o = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int w = d.right - d.left, h = d.bottom - d.top;
  MoveWindow(dialog, o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2, w, h, FALSE);
}

Kit::Kit(ProtServer& server) : server_(server) { g_kit = this; }

Kit::~Kit() {
  if (g_kit == this) g_kit = nullptr;
}

void Kit::MakeStartupScreen() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kStartupClass;
  RegisterClassA(&wc);
  // Made hidden: the protocol closes it once it runs.
  startup_ = CreateWindowExA(0, kStartupClass, name_.c_str(), WS_POPUP, 0, 0, 360, 120, nullptr, nullptr, nullptr,
                             nullptr);
  if (startup_)
    CreateWindowExA(0, "STATIC", kStartupText, WS_CHILD | WS_VISIBLE, 10, 10, 340, 20, startup_, nullptr, nullptr,
                    nullptr);
}

int Kit::Start() {
  name_ = server_.ProtGetDriverName().substr(0, 8);
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Kit::MainProc;
  wc.lpszClassName = name_.c_str();
  wc.lpszMenuName = "PROTMENU";
  RegisterClassA(&wc);
  WNDCLASSA cc{};
  cc.lpfnWndProc = &Kit::ConversationProc;
  cc.lpszClassName = kConversationClass;
  RegisterClassA(&cc);

  MakeStartupScreen();
  HMENU menu = LoadMenuA(nullptr, "PROTMENU");
  main_ = CreateWindowExA(0, name_.c_str(), name_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu, nullptr, nullptr);
  if (!main_) return 1;
  if (!server_.ProtInit()) {
    DestroyWindow(main_);
    main_ = nullptr;
    if (startup_) DestroyWindow(startup_);
    return 1;
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (startup_ && IsWindow(startup_)) DestroyWindow(startup_);
  return 0;
}

// --- main window --------------------------------------------------------

LRESULT Kit::MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Kit* kit = g_kit;
  if (!kit) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (kit->main_ == nullptr) kit->main_ = hwnd;
  switch (msg) {
    case WM_DDE_INITIATE:
      return kit->OnInitiate(reinterpret_cast<HWND>(wParam), lParam);
    case WM_TIMER:
      if (wParam == 1) {
        DWORD now = GetTickCount();
        DWORD t = kit->firstTick_ ? 0 : now - kit->lastTick_;
        kit->firstTick_ = false;
        kit->lastTick_ = now;
        kit->server_.ProtTimer(t);
        kit->ExpireRequests();
        return 0;
      }
      if (wParam == 2) {
        kit->ExpireRequests();
        return 0;
      }
      break;
    case WM_CLOSE:
      kit->CloseAll();
      kit->server_.ProtClose();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return kit->server_.ProtWndProc(hwnd, msg, wParam, lParam);
}

LRESULT Kit::OnInitiate(HWND client, LPARAM lParam) {
  ATOM app = static_cast<ATOM>(lParam & 0xFFFF);
  ATOM topicAtom = static_cast<ATOM>((lParam >> 16) & 0xFFFF);
  if (app != 0 && tqv::text::UpperAscii(AtomText(app)) != tqv::text::UpperAscii(name_)) return 0;
  if (topicAtom == 0) return 0;  // topics are made on demand; none to list
  std::string topicName = AtomText(topicAtom);
  std::string key = tqv::text::UpperAscii(topicName);
  Topic* topic = nullptr;
  for (auto& t : topics_)
    if (t->name == key) topic = t.get();
  bool made = false;
  if (!topic) {
    IDLD id = nextId_++;
    HLOGDEV h = server_.ProtAllocateLogicalDevice(topicName.c_str(), id);
    if (!h) return 0;
    auto t = std::make_unique<Topic>();
    t->name = key;
    t->hLogDev = h;
    t->id = id;
    topic = t.get();
    topics_.push_back(std::move(t));
    made = true;
  }
  HWND self = CreateWindowExA(0, kConversationClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!self) {
    if (made) {
      server_.ProtFreeLogicalDevice(topic->hLogDev);
      topics_.pop_back();
    }
    return 0;
  }
  auto c = std::make_unique<Conversation>();
  c->self = self;
  c->client = client;
  c->clientElsewhere = OtherProcess(client);
  c->topic = topic;
  ++topic->conversations;
  Conversation* conversation = c.get();
  conversations_.push_back(std::move(c));
  // A client that goes without terminating (its process ended, its window
  // destroyed) ends the conversation as a terminate would.
  tqv::session::NotifyWhenWindowGone(client, self, kClientGone);
  // The answer is sent with the desktop's bound: a client that does not
  // take it by then (its thread hangs) holds this thread no longer, never
  // gets it afterwards, and the conversation made for it ends. The
  // application and topic atoms then stay with whoever holds them (an atom
  // is not deleted for another).
  ATOM a = GlobalAddAtomA(name_.c_str());
  ATOM t = GlobalAddAtomA(topicName.c_str());
  const LPARAM answer = PackDDElParam(WM_DDE_ACK, a, t);
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(self), answer, SMTO_ABORTIFHUNG,
                           kAnswerLimitMs, &ignored)) {
    FreeDDElParam(WM_DDE_ACK, answer);
    Log("Initiate of " + tqv::text::PrintableAscii(topicName) + " not taken by its client within " +
        std::to_string(kAnswerLimitMs) + " ms: conversation ended");
    // (Other initiates may have been served while it waited.)
    for (auto& each : conversations_)
      if (each.get() == conversation) {
        EndConversation(*conversation, false);
        break;
      }
  }
  return 0;
}

// --- conversations ------------------------------------------------------

LRESULT Kit::ConversationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Kit* kit = g_kit;
  bool dde = msg >= WM_DDE_INITIATE && msg <= WM_DDE_EXECUTE;
  if (!kit || (!dde && msg != kClientGone)) return DefWindowProcA(hwnd, msg, wParam, lParam);
  Conversation* c = nullptr;
  for (auto& each : kit->conversations_)
    if (each->self == hwnd) c = each.get();
  if (msg == kClientGone) {
    if (c && reinterpret_cast<HWND>(wParam) == c->client) kit->EndConversation(*c, false);
    return 0;
  }
  if (!c) {
    if (msg != WM_DDE_TERMINATE && msg != WM_DDE_INITIATE) FreeDDElParam(msg, lParam);
    return 0;
  }
  switch (msg) {
    case WM_DDE_ADVISE: kit->OnAdvise(*c, lParam); break;
    case WM_DDE_UNADVISE: kit->OnUnadvise(*c, lParam); break;
    case WM_DDE_REQUEST: kit->OnRequest(*c, lParam); break;
    case WM_DDE_POKE: kit->OnPoke(*c, lParam); break;
    case WM_DDE_EXECUTE: kit->OnExecute(*c, lParam); break;
    case WM_DDE_TERMINATE: kit->EndConversation(*c, true); break;
    case WM_DDE_ACK: {
      // Acknowledgements of data: the item's reference comes back.
      UINT_PTR lo = 0, hi = 0;
      UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
      FreeDDElParam(WM_DDE_ACK, lParam);
      if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
      break;
    }
    default: break;
  }
  return 0;
}

Kit::Point* Kit::FindOrMakePoint(Topic& topic, const std::string& item) {
  std::string key = tqv::text::UpperAscii(item);
  for (auto& p : topic.points)
    if (p->item == key) return p.get();
  auto p = std::make_unique<Point>();
  p->topic = &topic;
  p->item = key;
  int type = PT_INTEGER;
  HPROT h = server_.ProtCreatePoint(topic.hLogDev, reinterpret_cast<HDB>(p.get()), item.c_str(), &type);
  if (!h) return nullptr;
  p->hProt = h;
  p->ptType = type;
  topic.points.push_back(std::move(p));
  return topic.points.back().get();
}

void Kit::UpdateActivation(Point& point) {
  bool wanted = point.advises > 0 || point.waiting > 0;
  if (wanted && !point.active) {
    point.active = true;
    server_.ProtActivatePoint(point.topic->hLogDev, point.hProt);
  } else if (!wanted && point.active) {
    point.active = false;
    server_.ProtDeactivatePoint(point.topic->hLogDev, point.hProt);
  }
}

namespace {

// A message to the client that it could not take (it is gone) carries what
// is ours again: the packed lParam, the item atom's reference and the data
// block are let go here.
void PostToClient(HWND client, HWND self, UINT msg, LPARAM lParam, ATOM item, HGLOBAL block) {
  if (PostMessageA(client, msg, reinterpret_cast<WPARAM>(self), lParam)) return;
  FreeDDElParam(msg, lParam);
  if (item) GlobalDeleteAtom(item);
  if (block) GlobalFree(block);
}

}  // namespace

void Kit::Ack(Conversation& c, UINT ackedMsg, bool positive, LPARAM in, UINT_PTR item) {
  WORD status = positive ? DDE_FACK : 0;
  LPARAM out = in ? ReuseDDElParam(in, ackedMsg, WM_DDE_ACK, status, item) : PackDDElParam(WM_DDE_ACK, status, item);
  PostToClient(c.client, c.self, WM_DDE_ACK, out, static_cast<ATOM>(item), nullptr);
}

void Kit::OnAdvise(Conversation& c, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ADVISE, lParam, &lo, &hi);
  HGLOBAL options = reinterpret_cast<HGLOBAL>(lo);
  // The options are the block's first four bytes (flags, format), the
  // layout of a data block's start; a shorter block has no format and is
  // refused, never read past its end.
  WORD flags = 0;
  short format = 0;
  if (options) tqv::dde::ReadDataBlock(options, &flags, &format, nullptr);
  std::string item = AtomText(static_cast<ATOM>(hi));
  Point* point = format == kCfText ? FindOrMakePoint(*c.topic, item) : nullptr;
  // A client in another process keeps its own block; ours is freed here.
  if (!point) {
    if (options && c.clientElsewhere) GlobalFree(options);
    Ack(c, WM_DDE_ADVISE, false, lParam, hi);
    return;
  }
  if (options) GlobalFree(options);
  // An item advised again keeps its one link, with the flags asked now.
  const Conversation::Advise link{point, (flags & DDE_FACKREQ) != 0, (flags & DDE_FDEFERUPD) != 0};
  auto known = std::find_if(c.advises.begin(), c.advises.end(), [&](const auto& a) { return a.point == point; });
  if (known != c.advises.end()) {
    *known = link;
  } else {
    c.advises.push_back(link);
    ++point->advises;
  }
  Ack(c, WM_DDE_ADVISE, true, lParam, hi);
  UpdateActivation(*point);
  // The value at once, as this item's link asks for it (not as the
  // conversation's last link does).
  if (point->hasValue) SendData(c, *point, false, link.ackReq, link.deferUpd);
}

void Kit::OnUnadvise(Conversation& c, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_UNADVISE, lParam, &lo, &hi);
  std::string key = hi ? tqv::text::UpperAscii(AtomText(static_cast<ATOM>(hi))) : std::string();
  bool found = false;
  for (auto it = c.advises.begin(); it != c.advises.end();) {
    if (key.empty() || it->point->item == key) {
      Point* p = it->point;
      it = c.advises.erase(it);
      --p->advises;
      UpdateActivation(*p);
      found = true;
    } else {
      ++it;
    }
  }
  Ack(c, WM_DDE_UNADVISE, found, lParam, hi);
}

void Kit::OnRequest(Conversation& c, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_REQUEST, lParam, &lo, &hi);
  ATOM item = static_cast<ATOM>(hi);
  Point* point = lo == static_cast<UINT_PTR>(kCfText) ? FindOrMakePoint(*c.topic, AtomText(item)) : nullptr;
  if (!point) {
    Ack(c, WM_DDE_REQUEST, false, 0, item);
    return;
  }
  if (point->hasValue) {
    SendData(c, *point, true, false, false);
    GlobalDeleteAtom(item);
    return;
  }
  GlobalDeleteAtom(item);
  c.waiting.push_back({point, GetTickCount() + server_.ProtGetValidDataTimeout()});
  ++point->waiting;
  UpdateActivation(*point);
}

void Kit::OnPoke(Conversation& c, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_POKE, lParam, &lo, &hi);
  HGLOBAL data = reinterpret_cast<HGLOBAL>(lo);
  WORD flags = 0;
  short format = 0;
  std::string value;
  bool ok = data && tqv::dde::ReadDataBlock(data, &flags, &format, &value) && format == kCfText;
  Point* point = ok ? FindOrMakePoint(*c.topic, AtomText(static_cast<ATOM>(hi))) : nullptr;
  if (point) {
    std::size_t end = value.find('\0');
    if (end != std::string::npos) value.resize(end);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    // A text that is not a value of the point's type is refused here: the
    // protocol gets nothing to write.
    std::optional<PTVALUE> parsed = ParseValue(point->ptType, value);
    if (!parsed)
      Log(tqv::text::PrintableAscii("Poke of '" + value + "' to " + c.topic->name + "!" + point->item +
                                    " refused: not a value the point holds"));
    ok = parsed && server_.ProtNewValueForDevice(point->topic->hLogDev, point->hProt, *parsed);
  } else {
    ok = false;
  }
  // The block we were handed is our own copy.
  if (data && c.clientElsewhere) GlobalFree(data);
  else if (data && ok) GlobalFree(data);
  Ack(c, WM_DDE_POKE, ok, lParam, hi);
}

void Kit::OnExecute(Conversation& c, LPARAM lParam) {
  HGLOBAL commands = reinterpret_cast<HGLOBAL>(lParam);
  std::string text;
  // The commands end at the first zero byte or at the block's end: a
  // client's block without the zero is never read past its end.
  if (auto* p = static_cast<const char*>(commands ? GlobalLock(commands) : nullptr)) {
    text.assign(p, strnlen(p, GlobalSize(commands)));
    GlobalUnlock(commands);
  }
  BOOL ok = server_.ProtExecute(c.topic->hLogDev, text.c_str());
  // The command block goes back with the acknowledgement; a client in
  // another process gets its own back, so ours is let go when the
  // acknowledgement cannot be posted.
  LPARAM ack = PackDDElParam(WM_DDE_ACK, ok ? DDE_FACK : 0, reinterpret_cast<UINT_PTR>(commands));
  PostToClient(c.client, c.self, WM_DDE_ACK, ack, 0, c.clientElsewhere ? commands : nullptr);
}

void Kit::SendData(Conversation& c, Point& point, bool response, bool ackReq, bool deferred) {
  HGLOBAL block = nullptr;
  if (!deferred) {
    WORD flags = DDE_FRELEASE | (response ? DDE_FRESPONSE : 0) | (ackReq ? DDE_FACKREQ : 0);
    std::string text = point.text;
    block = tqv::dde::MakeDataBlock(flags, kCfText, text.c_str(), text.size() + 1);
  }
  ATOM item = GlobalAddAtomA(point.item.c_str());
  // A client in another process gets a copy; ours stays ours.
  const bool copied = c.clientElsewhere;
  PostToClient(c.client, c.self, WM_DDE_DATA, PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), item),
               item, copied ? nullptr : block);
  if (block && copied) GlobalFree(block);
}

void Kit::ExpireRequests() {
  DWORD now = GetTickCount();
  for (auto& c : conversations_) {
    for (auto it = c->waiting.begin(); it != c->waiting.end();) {
      if (static_cast<LONG>(now - it->deadline) >= 0) {
        Point* p = it->point;
        Ack(*c, WM_DDE_REQUEST, false, 0, GlobalAddAtomA(p->item.c_str()));
        it = c->waiting.erase(it);
        --p->waiting;
        UpdateActivation(*p);
      } else {
        ++it;
      }
    }
  }
}

void Kit::DbNewValueFromDevice(HDB hDb, PTVALUE value) {
  auto* point = reinterpret_cast<Point*>(hDb);
  std::string text = FormatValue(point->ptType, value);
  if (point->ptType == PT_MESSAGE) TakeMessageValue(value);
  point->text = std::move(text);
  point->hasValue = true;
  for (auto& c : conversations_) {
    if (c->topic != point->topic) continue;
    for (auto& a : c->advises)
      if (a.point == point) SendData(*c, *point, false, a.ackReq, a.deferUpd);
    for (auto it = c->waiting.begin(); it != c->waiting.end();) {
      if (it->point == point) {
        SendData(*c, *point, true, false, false);
        it = c->waiting.erase(it);
        --point->waiting;
      } else {
        ++it;
      }
    }
  }
  UpdateActivation(*point);
}

void Kit::EndConversation(Conversation& c, bool answerClient) {
  if (answerClient && IsWindow(c.client)) PostMessageA(c.client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(c.self), 0);
  for (auto& a : c.advises) --a.point->advises;
  for (auto& w : c.waiting) --w.point->waiting;
  Topic* topic = c.topic;
  HWND self = c.self;
  for (auto& a : c.advises) UpdateActivation(*a.point);
  conversations_.erase(std::remove_if(conversations_.begin(), conversations_.end(),
                                      [&](const auto& each) { return each.get() == &c; }),
                       conversations_.end());
  DestroyWindow(self);
  for (auto& p : topic->points) UpdateActivation(*p);
  if (--topic->conversations > 0) return;
  for (auto& p : topic->points) {
    if (p->active) server_.ProtDeactivatePoint(topic->hLogDev, p->hProt);
    server_.ProtDeletePoint(topic->hLogDev, p->hProt);
  }
  topic->points.clear();
  server_.ProtFreeLogicalDevice(topic->hLogDev);
  topics_.erase(std::remove_if(topics_.begin(), topics_.end(), [&](const auto& t) { return t.get() == topic; }),
                topics_.end());
}

void Kit::CloseAll() {
  while (!conversations_.empty()) EndConversation(*conversations_.front(), true);
}

// --- values and log -----------------------------------------------------

PTVALUE Kit::MakeMessageValue(std::string_view text) {
  PTVALUE v{};
  v.message = reinterpret_cast<std::uintptr_t>(new std::string(text));
  return v;
}

std::string Kit::TakeMessageValue(PTVALUE value) {
  auto* s = reinterpret_cast<std::string*>(value.message);
  if (!s) return {};
  std::string text = std::move(*s);
  delete s;
  return text;
}

std::string Kit::FormatValue(int ptType, PTVALUE value) {
  char buffer[64];
  switch (ptType) {
    case PT_DISCRETE: return value.discrete ? "1" : "0";
    case PT_INTEGER: std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value.integer)); return buffer;
    case PT_REAL: return RealText(value.real);
    case PT_MESSAGE: {
      auto* s = reinterpret_cast<const std::string*>(value.message);
      return s ? *s : std::string();
    }
    default: return {};
  }
}

std::optional<PTVALUE> Kit::ParseValue(int ptType, std::string_view text) {
  PTVALUE v{};
  switch (ptType) {
    case PT_DISCRETE: {
      std::optional<std::int64_t> n = tqv::text::ParseInt(text);
      if (!n || (*n != 0 && *n != 1)) return std::nullopt;
      v.discrete = static_cast<DWORD>(*n);
      return v;
    }
    case PT_INTEGER: {
      std::optional<std::int64_t> n = tqv::text::ParseInt(text);
      if (!n || *n < std::numeric_limits<LONG>::min() || *n > std::numeric_limits<LONG>::max()) return std::nullopt;
      v.integer = static_cast<LONG>(*n);
      return v;
    }
    case PT_REAL: {
      std::optional<float> real = SinglePrecision(text);
      if (!real) return std::nullopt;
      v.real = *real;
      return v;
    }
    case PT_MESSAGE: return MakeMessageValue(text);
    default: return std::nullopt;
  }
}

void Kit::SetLogLimit(std::uint64_t bytes) {
  logLimit_ = bytes;
  if (log_) log_->SetLimit(bytes);
}

void Kit::Log(std::string_view text) {
  if (!log_) {
    const char* env = std::getenv("TQV_DDEKIT_LOG");
    std::string path = env && *env ? env : tqv::fs::JoinNative(tqv::machine::Root(), "log/ddeserver.log");
    log_ = std::make_unique<KitLog>(path);
    log_->SetLimit(logLimit_);
  }
  std::string line = tqv::log::TimestampMs(tqv::log::LocalNow()) + "/" + name_ + "/" + std::string(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  log_->WriteLine(line);
}

}  // namespace ddekit
