// What a program takes along to the next broker, and its end when it cannot.
#include "platform/session/rejoin.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/session/core.h"
#include "platform/session/runtime.h"
#include "platform/session/session.h"

namespace tqv::session {
namespace detail {
namespace {

struct Parts {
  std::mutex mu;
  std::vector<std::pair<std::string, RejoinPart>> parts;
  SessionLostHandler lost;
};
Parts& P() {
  static Parts& p = runtime::Shared<Parts>("session.rejoin_parts");
  return p;
}

std::vector<RejoinPart> Copy() {
  std::lock_guard lock(P().mu);
  std::vector<RejoinPart> out;
  for (const auto& [name, part] : P().parts) out.push_back(part);
  return out;
}

// At most this many of each kind are read from one request.
constexpr std::uint32_t kMaxItems = 1u << 20;

std::string ProgramName() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "this program";
  std::string p(path, static_cast<std::size_t>(n));
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

void PutRejoin(wire::Writer& f, const RejoinState& s) {
  f.U32(static_cast<std::uint32_t>(s.windows.size()));
  for (const WindowRecord& w : s.windows) {
    f.U64(w.hwnd);
    PutNewWindow(f, w);
    f.U32(w.showState);
  }
  f.U32(static_cast<std::uint32_t>(s.classObjects.size()));
  for (const RejoinClassObject& c : s.classObjects) f.Str(c.clsid).Str(c.endpoint).U8(c.singleUse ? 1 : 0).U64(c.cookie);
  f.U32(static_cast<std::uint32_t>(s.watches.size()));
  for (const RejoinWatch& w : s.watches) f.U64(w.watched).U64(w.notify).U32(w.message);
}

bool ReadRejoin(wire::Reader& r, RejoinState* s) {
  const std::uint32_t windows = r.U32();
  for (std::uint32_t i = 0; i < windows && i < kMaxItems && !r.failed(); ++i) {
    WindowRecord w;
    w.hwnd = r.U64();
    ReadNewWindow(r, &w);
    w.showState = r.U32();
    s->windows.push_back(std::move(w));
  }
  const std::uint32_t classes = r.U32();
  for (std::uint32_t i = 0; i < classes && i < kMaxItems && !r.failed(); ++i) {
    RejoinClassObject c;
    c.clsid = r.Str();
    c.endpoint = r.Str();
    c.singleUse = r.U8() != 0;
    c.cookie = r.U64();
    s->classObjects.push_back(std::move(c));
  }
  const std::uint32_t watches = r.U32();
  for (std::uint32_t i = 0; i < watches && i < kMaxItems && !r.failed(); ++i) {
    RejoinWatch w;
    w.watched = r.U64();
    w.notify = r.U64();
    w.message = r.U32();
    s->watches.push_back(w);
  }
  return !r.failed() && windows <= kMaxItems && classes <= kMaxItems && watches <= kMaxItems;
}

void PutRejoinAnswer(wire::Writer& f, const RejoinRefused& refused) {
  f.U32(static_cast<std::uint32_t>(refused.windows.size()));
  for (std::uint64_t h : refused.windows) f.U64(h);
  f.U32(static_cast<std::uint32_t>(refused.classObjects.size()));
  for (std::uint64_t c : refused.classObjects) f.U64(c);
}

bool ReadRejoinAnswer(wire::Reader& r, RejoinRefused* refused) {
  const std::uint32_t windows = r.U32();
  for (std::uint32_t i = 0; i < windows && i < kMaxItems && !r.failed(); ++i) refused->windows.push_back(r.U64());
  const std::uint32_t classes = r.U32();
  for (std::uint32_t i = 0; i < classes && i < kMaxItems && !r.failed(); ++i)
    refused->classObjects.push_back(r.U64());
  return !r.failed();
}

void CollectWindows(RejoinState& state) {
  std::lock_guard lock(Mu());
  for (const auto& [number, w] : WindowsLocked()) {
    WindowRecord r;
    r.hwnd = HwndNumber(w->hwnd);
    r.tid = w->tid;
    r.cls = w->cls ? w->cls->name : std::string();
    r.title = w->title;
    r.style = w->style;
    r.parent = HwndNumber(w->parent);
    r.owner = HwndNumber(w->owner);
    r.visible = (w->style & WS_VISIBLE) != 0;
    r.messageOnly = w->messageOnly;
    r.showState = static_cast<std::uint32_t>(w->showState);
    state.windows.push_back(std::move(r));
  }
}

void AddRejoinPart(const std::string& name, RejoinPart part) {
  std::lock_guard lock(P().mu);
  for (const auto& each : P().parts)
    if (each.first == name) return;
  P().parts.emplace_back(name, std::move(part));
}

RejoinState CollectRejoinState() {
  RejoinState state;
  CollectWindows(state);
  CollectWatches(state);
  for (const RejoinPart& part : Copy())
    if (part.collect) part.collect(state);
  return state;
}

void TellRejoined(const RejoinRefused& refused, std::uint64_t generation) {
  for (const RejoinPart& part : Copy())
    if (part.joined) part.joined(refused, generation);
}

void SessionLost(const std::string& why) {
  SessionLostHandler handler;
  {
    std::lock_guard lock(P().mu);
    handler = P().lost;
  }
  if (handler) handler(why);
  std::fprintf(stderr, "tqv-session: %s (process %d) ends: %s\n", ProgramName().c_str(), static_cast<int>(::getpid()),
               why.c_str());
  std::fflush(stderr);
  // Other threads may be anywhere in the layer: no destructors run.
  std::_Exit(kSessionLostExitCode);
}

}  // namespace detail

void SetSessionLostHandler(SessionLostHandler handler) {
  std::lock_guard lock(detail::P().mu);
  detail::P().lost = std::move(handler);
}

}  // namespace tqv::session
