// Sends under way when their broker ended: the receiver's side, and the
// message a sender asks with.
#include "platform/session/resumed_sends.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/session/blob_message.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"

namespace tqv::session::detail {
namespace {

// A send named by its sender's process and that process's request id.
using Key = std::pair<DWORD, std::uint64_t>;

// An answer that could not go its way, kept for its sender.
struct Orphan {
  HWND hwnd = nullptr;
  std::uint32_t status = 0;
  LRESULT result = 0;
  std::string blob;
  std::uint64_t atMs = 0;
};

// Answers kept at most, the oldest let go first.
constexpr std::size_t kMaxOrphans = 256;

// Guarded by the layer's lock.
struct Tables {
  std::map<Key, std::weak_ptr<Sent>> incoming;  // not yet answered
  std::size_t pruneAt = 256;                    // incoming sends looked through for ended ones at this size
  std::map<Key, Orphan> orphans;
};
Tables& T() {
  static Tables& t = runtime::Shared<Tables>("session.resumed_sends");
  return t;
}

void KeepOrphanLocked(const Key& key, Orphan orphan) {
  auto& orphans = T().orphans;
  const std::uint64_t now = NowMs();
  std::erase_if(orphans, [&](const auto& each) { return now - each.second.atMs > kOrphanKeepMs; });
  while (orphans.size() >= kMaxOrphans) {
    auto oldest = orphans.begin();
    for (auto it = orphans.begin(); it != orphans.end(); ++it)
      if (it->second.atMs < oldest->second.atMs) oldest = it;
    orphans.erase(oldest);
  }
  orphans[key] = std::move(orphan);
}

// The earlier send's request id in a resumed send's data: 8 bytes, the
// lowest first.
std::optional<std::uint64_t> RequestOf(std::string_view data) {
  if (data.size() != 8) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(data[i])) << (8 * i);
  return v;
}

}  // namespace

WireMsg ResumeMessage(std::uint64_t request) {
  WireMsg w;
  w.msg = kBlobMessage;
  w.wParam = kResumeSend;
  for (int i = 0; i < 8; ++i) w.blob.push_back(static_cast<char>((request >> (8 * i)) & 0xFF));
  return w;
}

bool IsResumedSend(const WireMsg& wire) { return wire.msg == kBlobMessage && wire.wParam == kResumeSend; }

void NoteIncomingLocked(const std::shared_ptr<Sent>& s) {
  Tables& t = T();
  // Sends whose thread ended unanswered are forgotten now and then.
  if (t.incoming.size() >= t.pruneAt) {
    std::erase_if(t.incoming, [](const auto& each) { return each.second.expired(); });
    t.pruneAt = std::max<std::size_t>(256, 2 * t.incoming.size());
  }
  t.incoming[{s->fromPid, s->senderRequest}] = s;
}

void AnswerIncoming(const std::shared_ptr<Sent>& s, std::uint32_t status, LRESULT result, std::string blob) {
  const Key key{s->fromPid, s->senderRequest};
  for (;;) {
    AnswerWay way;
    {
      std::lock_guard lock(Mu());
      if (s->resumedBy) {
        way = *s->resumedBy;
        s->resumeAnswered = true;
      } else {
        way = AnswerWay{s->link, s->token, s->generation};
      }
    }
    const bool wrote = AnswerSend(way, status, static_cast<std::uint64_t>(result), blob);
    std::lock_guard lock(Mu());
    // A resumed send that came while the answer was written gets it too:
    // what was written may be lost with the broker that ended.
    if (s->resumedBy && !s->resumeAnswered) continue;
    if (auto it = T().incoming.find(key); it != T().incoming.end() && it->second.lock() == s) T().incoming.erase(it);
    if (!wrote) KeepOrphanLocked(key, Orphan{s->hwnd, status, result, std::move(blob), NowMs()});
    return;
  }
}

void ServeResumedSend(AnswerWay way, HWND hwnd, const WireMsg& wire, DWORD fromPid) {
  const std::optional<std::uint64_t> request = RequestOf(wire.blob);
  std::optional<Orphan> orphan;
  const Key key{fromPid, request.value_or(0)};
  if (request) {
    std::lock_guard lock(Mu());
    if (auto it = T().incoming.find(key); it != T().incoming.end()) {
      if (auto s = it->second.lock(); s && s->hwnd == hwnd) {
        // Still to be answered (or being answered): the answer comes this way.
        s->resumedBy = way;
        s->resumeAnswered = false;
        return;
      }
    }
    if (auto it = T().orphans.find(key); it != T().orphans.end() && it->second.hwnd == hwnd) {
      orphan = std::move(it->second);
      T().orphans.erase(it);
    }
  }
  // The connection's holder answers here: it must not wait for the broker.
  if (!orphan) {
    AnswerSend(way, wire::kNotFound, 0, {}, false);
    return;
  }
  if (!AnswerSend(way, orphan->status, static_cast<std::uint64_t>(orphan->result), orphan->blob, false)) {
    std::lock_guard lock(Mu());
    KeepOrphanLocked(key, std::move(*orphan));
  }
}

}  // namespace tqv::session::detail
