// tqv-ddeclient: a DDE client for tests and demonstrations. It runs the
// steps of its command line in order, each on the current conversation, and
// prints what comes back; the exit code is 0 when every step got the answer
// it waits for, 1 otherwise (the remaining steps are skipped), 2 for usage
// (an unknown or incomplete step, or a number that is no whole number in its
// bounds: MS from 0 to 2147483647, use's N from 1, count's N from 0 to
// 1000000000; found before any step runs).
//
//   tqv-ddeclient [--machine DIR] STEP ...
//
// Steps:
//   init:APP:TOPIC[:MS]   open a conversation (retried until MS, default
//                         20000); it becomes the current one
//   refuse:APP:TOPIC[:MS] an initiate that must get no answer
//   use:N                 the N-th conversation (from 1) becomes current
//   advise:ITEM           hot link; waits for the acknowledgement
//   unadvise:ITEM
//   request:ITEM[:MS]     waits for the data or a refusal (default 70000); a
//                         conversation that ends before is a failed step
//   poke:ITEM=VALUE       waits for the acknowledgement
//   execute:TEXT          waits for the acknowledgement
//   wait:ITEM=VALUE[:MS]  waits until ITEM's data equals VALUE (default 20000)
//   count:ITEM:N[:MS]     waits until N more data of ITEM arrived
//   sleep:MS              serves messages for MS milliseconds
//   terminate             ends the current conversation
//   ended[:MS]            waits until the server ended the current conversation
// Lines on stdout (ms = milliseconds since the start):
//   ACK <app> <topic> | NO ANSWER <app> <topic>
//   DATA <item> <value> <ms>        (advised data; REPLY for a request's data)
//   ACK+ <what> <item> | ACK- <what> <item>
//   TERMINATE <ms> | TIMEOUT <step> | DONE
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/process/number_argument.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/text/letter_case.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();

long Ms() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start).count());
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string AtomName(ATOM atom) {
  char name[300] = {};
  UINT n = atom ? GlobalGetAtomNameA(atom, name, sizeof name) : 0;
  return std::string(name, n);
}

struct Conversation {
  HWND self = nullptr;
  HWND server = nullptr;
  bool ended = false;
  std::map<std::string, std::string> last;  // item -> last value
  std::map<std::string, int> counts;        // item -> values received
  int acks = 0;
  bool lastAckPositive = false;
  std::string lastAckItem;
  int replies = 0;
};

std::vector<Conversation*> g_conversations;
Conversation* g_current = nullptr;
Conversation* g_initiating = nullptr;

Conversation* Of(HWND hwnd) {
  for (Conversation* c : g_conversations)
    if (c->self == hwnd) return c;
  return nullptr;
}

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Conversation* c = Of(hwnd);
  if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_DDE_ACK) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_ACK, lParam);
    if (c == g_initiating && c->server == nullptr) {
      c->server = reinterpret_cast<HWND>(wParam);
      Say("ACK " + AtomName(static_cast<ATOM>(lo)) + " " + AtomName(static_cast<ATOM>(hi)));
      GlobalDeleteAtom(static_cast<ATOM>(lo));
      GlobalDeleteAtom(static_cast<ATOM>(hi));
      return 0;
    }
    if (reinterpret_cast<HWND>(wParam) != c->server) {
      // Another server answered the same initiate: not ours to keep.
      GlobalDeleteAtom(static_cast<ATOM>(lo));
      GlobalDeleteAtom(static_cast<ATOM>(hi));
      PostMessageA(reinterpret_cast<HWND>(wParam), WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    }
    c->lastAckPositive = (lo & DDE_FACK) != 0;
    // Execute acknowledgements carry the command handle, the others an item.
    c->lastAckItem = hi > 0xFFFF ? std::string() : AtomName(static_cast<ATOM>(hi));
    if (hi > 0xFFFF) GlobalFree(reinterpret_cast<HGLOBAL>(hi));
    else if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
    ++c->acks;
    return 0;
  }
  if (msg == WM_DDE_DATA) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_DATA, lParam);
    std::string item = tqv::text::UpperAscii(AtomName(static_cast<ATOM>(hi)));
    WORD flags = 0;
    short format = 0;
    std::string value;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(lo);
    if (block) tqv::dde::ReadDataBlock(block, &flags, &format, &value);
    std::size_t zero = value.find('\0');
    if (zero != std::string::npos) value.resize(zero);
    if (flags & DDE_FACKREQ)
      PostMessageA(c->server, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd),
                   PackDDElParam(WM_DDE_ACK, DDE_FACK, GlobalAddAtomA(item.c_str())));
    if (block) GlobalFree(block);
    GlobalDeleteAtom(static_cast<ATOM>(hi));
    bool response = (flags & DDE_FRESPONSE) != 0;
    Say(std::string(response ? "REPLY " : "DATA ") + item + " " + value + " " + std::to_string(Ms()));
    if (response) {
      ++c->replies;
    } else {
      c->last[item] = value;
      ++c->counts[item];
    }
    return 0;
  }
  if (msg == WM_DDE_TERMINATE) {
    if (reinterpret_cast<HWND>(wParam) == c->server && !c->ended) {
      c->ended = true;
      Say("TERMINATE " + std::to_string(Ms()));
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

template <typename Done>
bool Serve(long timeoutMs, Done done) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (done()) return true;
    if (Clock::now() >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

std::vector<std::string> Split(const std::string& s, char sep, int max) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (static_cast<int>(parts.size()) < max - 1) {
    std::size_t at = s.find(sep, pos);
    if (at == std::string::npos) break;
    parts.push_back(s.substr(pos, at - pos));
    pos = at + 1;
  }
  parts.push_back(s.substr(pos));
  return parts;
}

// A number in a step: the part it stands in and the values it may take.
struct NumberPart {
  std::size_t index;
  long long low;
  long long high;
};
constexpr long long kMostMs = INT32_MAX;

std::vector<NumberPart> NumberParts(const std::string& verb) {
  if (verb == "init" || verb == "refuse") return {{3, 0, kMostMs}};
  if (verb == "sleep" || verb == "ended") return {{1, 0, kMostMs}};
  if (verb == "use") return {{1, 1, kMostMs}};
  if (verb == "request" || verb == "wait") return {{2, 0, kMostMs}};
  if (verb == "count") return {{2, 0, 1000000000}, {3, 0, kMostMs}};
  return {};
}

// Whether every number the step gives is a whole number in its bounds; the
// first that is not is refused on standard error.
bool NumbersInBounds(const std::string& step) {
  const std::vector<std::string> p = Split(step, ':', 4);
  for (const NumberPart& n : NumberParts(p[0])) {
    if (p.size() <= n.index || p[n.index].empty()) continue;
    if (!tqv::process::NumberArgument("tqv-ddeclient", "step '" + step + "'", p[n.index], n.low, n.high)) return false;
  }
  return true;
}

// The number of a part NumbersInBounds let through, or the fallback when the
// step gives none.
long NumberOr(const std::vector<std::string>& parts, std::size_t index, long fallback) {
  if (parts.size() <= index || parts[index].empty()) return fallback;
  return static_cast<long>(tqv::process::WholeNumberIn(parts[index], INT64_MIN, INT64_MAX).value_or(fallback));
}

bool Initiate(const std::string& app, const std::string& topic, long timeoutMs, bool mustAnswer) {
  auto* c = new Conversation;
  c->self = CreateWindowExA(0, "TqvDdeClient", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  g_conversations.push_back(c);
  g_initiating = c;
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    ATOM a = app.empty() ? 0 : GlobalAddAtomA(app.c_str());
    ATOM t = topic.empty() ? 0 : GlobalAddAtomA(topic.c_str());
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(c->self),
                 static_cast<LPARAM>(a) | (static_cast<LPARAM>(t) << 16));
    if (a) GlobalDeleteAtom(a);
    if (t) GlobalDeleteAtom(t);
    if (c->server || !mustAnswer) break;
    Serve(100, [] { return false; });
  } while (Clock::now() < until);
  g_initiating = nullptr;
  if (mustAnswer) {
    if (!c->server) Say("NO ANSWER " + app + " " + topic);
    g_current = c;
    return c->server != nullptr;
  }
  if (c->server) {
    PostMessageA(c->server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(c->self), 0);
    return false;
  }
  Say("NO ANSWER " + app + " " + topic);
  return true;
}

bool WaitAck(Conversation& c, const std::string& what, const std::string& item, long timeoutMs = 70000) {
  int before = c.acks;
  if (!Serve(timeoutMs, [&] { return c.acks > before || c.ended; })) return false;
  if (c.acks == before) return false;
  Say(std::string(c.lastAckPositive ? "ACK+ " : "ACK- ") + what + " " + item);
  return true;
}

// Whether a step is one of the known verbs with the parts it needs; every
// step is checked so before the first one runs.
bool WellFormed(const std::string& step) {
  const std::vector<std::string> p = Split(step, ':', 4);
  const std::string& verb = p[0];
  const bool named = p.size() >= 2 && !p[1].empty();
  if (verb == "init" || verb == "refuse") return p.size() >= 3;
  if (verb == "advise" || verb == "unadvise" || verb == "request") return named;
  if (verb == "poke") return named && Split(step.substr(5), '=', 2).size() == 2;
  if (verb == "wait") return named && Split(p[1], '=', 2).size() == 2;
  if (verb == "count") return named && p.size() >= 3;
  if (verb == "execute") return step.size() > 8;
  return verb == "sleep" || verb == "use" || verb == "terminate" || verb == "ended";
}

bool Run(const std::string& step) {
  std::vector<std::string> p = Split(step, ':', 4);
  const std::string& verb = p[0];
  Conversation* c = g_current;
  if (verb == "init") return Initiate(p[1], p[2], NumberOr(p, 3, 20000), true);
  if (verb == "refuse") return Initiate(p[1], p[2], NumberOr(p, 3, 2000), false);
  if (verb == "sleep") {
    Serve(NumberOr(p, 1, 0), [] { return false; });
    return true;
  }
  if (verb == "use") {
    long n = NumberOr(p, 1, 1);
    if (n < 1 || n > static_cast<long>(g_conversations.size())) return false;
    g_current = g_conversations[n - 1];
    return true;
  }
  if (!c || !c->server) return false;
  if (verb == "advise") {
    DDEADVISE options{};
    options.cfFormat = 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof options);
    std::memcpy(GlobalLock(h), &options, sizeof options);
    GlobalUnlock(h);
    ATOM item = GlobalAddAtomA(p[1].c_str());
    PostMessageA(c->server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(c->self),
                 PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(h), item));
    GlobalFree(h);
    return WaitAck(*c, "ADVISE", p[1]);
  }
  if (verb == "unadvise") {
    ATOM item = GlobalAddAtomA(p[1].c_str());
    PostMessageA(c->server, WM_DDE_UNADVISE, reinterpret_cast<WPARAM>(c->self),
                 static_cast<LPARAM>(1) | (static_cast<LPARAM>(item) << 16));
    return WaitAck(*c, "UNADVISE", p[1]);
  }
  if (verb == "request") {
    int replies = c->replies;
    int acks = c->acks;
    ATOM item = GlobalAddAtomA(p[1].c_str());
    PostMessageA(c->server, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(c->self),
                 static_cast<LPARAM>(1) | (static_cast<LPARAM>(item) << 16));
    Serve(NumberOr(p, 2, 70000), [&] { return c->replies > replies || c->acks > acks || c->ended; });
    // A conversation that ended without the data or a refusal answered nothing.
    if (c->replies > replies) return true;
    if (c->acks == acks) return false;
    Say("ACK- REQUEST " + p[1]);
    return true;
  }
  if (verb == "poke") {
    std::vector<std::string> kv = Split(step.substr(5), '=', 2);
    if (kv.size() != 2) return false;
    std::string value = kv[1];
    HGLOBAL h = tqv::dde::MakeDataBlock(DDE_FRELEASE, 1, value.c_str(), value.size() + 1);
    ATOM item = GlobalAddAtomA(kv[0].c_str());
    PostMessageA(c->server, WM_DDE_POKE, reinterpret_cast<WPARAM>(c->self),
                 PackDDElParam(WM_DDE_POKE, reinterpret_cast<UINT_PTR>(h), item));
    GlobalFree(h);
    return WaitAck(*c, "POKE", kv[0]);
  }
  if (verb == "execute") {
    std::string text = step.substr(8);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    PostMessageA(c->server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(c->self), reinterpret_cast<LPARAM>(h));
    return WaitAck(*c, "EXECUTE", text);
  }
  if (verb == "wait") {
    std::vector<std::string> kv = Split(p[1], '=', 2);
    if (kv.size() != 2) return false;
    std::string item = tqv::text::UpperAscii(kv[0]);
    return Serve(NumberOr(p, 2, 20000), [&] {
      auto it = c->last.find(item);
      return it != c->last.end() && it->second == kv[1];
    });
  }
  if (verb == "count") {
    std::string item = tqv::text::UpperAscii(p[1]);
    int target = c->counts[item] + static_cast<int>(NumberOr(p, 2, 1));
    return Serve(NumberOr(p, 3, 20000), [&] { return c->counts[item] >= target; });
  }
  if (verb == "terminate") {
    PostMessageA(c->server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(c->self), 0);
    Serve(2000, [&] { return c->ended; });
    c->ended = true;
    return true;
  }
  if (verb == "ended") return Serve(NumberOr(p, 1, 20000), [&] { return c->ended; });
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--machine") == 0) {
    // An empty folder (a script's unset variable) would be the default machine.
    if (!*argv[i + 1]) {
      std::fprintf(stderr, "tqv-ddeclient: --machine needs a folder\n");
      return 2;
    }
    setenv("TQV_MACHINE", argv[i + 1], 1);
    i += 2;
  }
  if (i >= argc || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
    std::printf("usage: tqv-ddeclient [--machine DIR] STEP ...  (init:APP:TOPIC, advise:ITEM, request:ITEM,\n"
                "       poke:ITEM=VALUE, execute:TEXT, wait:ITEM=VALUE, count:ITEM:N, unadvise:ITEM,\n"
                "       refuse:APP:TOPIC, use:N, sleep:MS, terminate, ended)\n");
    return i >= argc ? 2 : 0;
  }
  for (int k = i; k < argc; ++k) {
    if (!WellFormed(argv[k])) {
      std::fprintf(stderr, "tqv-ddeclient: unknown or incomplete step '%s'\n", argv[k]);
      return 2;
    }
    if (!NumbersInBounds(argv[k])) return 2;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "TqvDdeClient";
  RegisterClassA(&wc);
  for (; i < argc; ++i) {
    if (!Run(argv[i])) {
      Say(std::string("TIMEOUT ") + argv[i]);
      return 1;
    }
  }
  for (Conversation* c : g_conversations)
    if (c->server && !c->ended) PostMessageA(c->server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(c->self), 0);
  Serve(200, [] { return false; });
  Say("DONE");
  return 0;
}
