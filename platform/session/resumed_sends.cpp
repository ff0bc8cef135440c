// Sends under way when their broker ended: the receiver's side (the answers
// it keeps for its senders), and the message a sender asks with.
#include "platform/session/resumed_sends.h"

#include <algorithm>
#include <deque>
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

// An answer given to another process's send.
struct KeptAnswer {
  Key key;
  HWND hwnd = nullptr;
  std::uint32_t status = 0;
  LRESULT result = 0;
  std::string blob;
  std::uint64_t endedMs = 0;  // when its way ended (NowMs), among the orphans
};

// Answers in the order they came in, at most `count` of them and `bytes` of
// data (the newest is kept whatever its size).
struct KeptAnswers {
  std::deque<KeptAnswer> list;
  std::size_t bytes = 0;
  void Add(KeptAnswer a, std::size_t count, std::size_t maxBytes) {
    bytes += a.blob.size();
    list.push_back(std::move(a));
    while (list.size() > count || (bytes > maxBytes && list.size() > 1)) PopFront();
  }
  void PopFront() {
    bytes -= list.front().blob.size();
    list.pop_front();
  }
  // Takes out the answer to `key` for the window `hwnd`, if kept.
  std::optional<KeptAnswer> Take(const Key& key, HWND hwnd) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->key != key || it->hwnd != hwnd) continue;
      std::optional<KeptAnswer> a(std::move(*it));
      bytes -= a->blob.size();
      list.erase(std::next(it).base());
      return a;
    }
    return std::nullopt;
  }
  void Clear() {
    list.clear();
    bytes = 0;
  }
};

// A way answers go: a direct link (its identity only), or the connection
// to the broker of that generation.
struct Way {
  const Link* link = nullptr;
  std::uint64_t generation = 0;
  auto operator<=>(const Way&) const = default;
};

// Guarded by the layer's lock.
struct Tables {
  std::map<Key, std::weak_ptr<Sent>> incoming;  // not yet answered
  std::size_t pruneAt = 256;                    // incoming sends looked through for ended ones at this size
  std::map<Way, KeptAnswers> given;  // answers by the way they went, while it lives
  KeptAnswers orphans;               // answers whose way has ended, in the order the ways ended
};
Tables& T() {
  static Tables& t = runtime::Shared<Tables>("session.resumed_sends");
  return t;
}

void KeepOrphanLocked(KeptAnswer a) {
  KeptAnswers& orphans = T().orphans;
  const std::uint64_t now = NowMs();
  while (!orphans.list.empty() && now - orphans.list.front().endedMs > kOrphanKeepMs) orphans.PopFront();
  a.endedMs = now;
  orphans.Add(std::move(a), kMaxOrphans, kOrphanBytes);
}

// Keeps an answer written `way` (`wrote`: the write went through): among
// those given that way while it lives, else for a resume.
void KeepLocked(KeptAnswer a, const AnswerWay& way, bool wrote) {
  const bool ended = !wrote || (way.link ? !LinkOpen(*way.link) : ConnectionEndedLocked(way.generation));
  if (ended) KeepOrphanLocked(std::move(a));
  else T().given[Way{way.link.get(), way.link ? 0 : way.generation}].Add(std::move(a), kKeptPerWay, kKeptBytesPerWay);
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
    KeepLocked(KeptAnswer{key, s->hwnd, status, result, std::move(blob)}, way, wrote);
    return;
  }
}

void ServeResumedSend(AnswerWay way, HWND hwnd, const WireMsg& wire, DWORD fromPid) {
  const std::optional<std::uint64_t> request = RequestOf(wire.blob);
  std::optional<KeptAnswer> answer;
  if (request) {
    const Key key{fromPid, *request};
    std::lock_guard lock(Mu());
    if (auto it = T().incoming.find(key); it != T().incoming.end()) {
      if (auto s = it->second.lock(); s && s->hwnd == hwnd) {
        // Still to be answered (or being answered): the answer comes this way.
        s->resumedBy = way;
        s->resumeAnswered = false;
        return;
      }
    }
    answer = T().orphans.Take(key, hwnd);
    for (auto it = T().given.begin(); !answer && it != T().given.end(); ++it) answer = it->second.Take(key, hwnd);
  }
  // The connection's holder answers here: it must not wait for the broker.
  if (!answer) {
    AnswerSend(way, wire::kNotFound, 0, {}, false);
    return;
  }
  const bool wrote = AnswerSend(way, answer->status, static_cast<std::uint64_t>(answer->result), answer->blob, false);
  std::lock_guard lock(Mu());
  KeepLocked(std::move(*answer), way, wrote);
}

void AnswersWayEndedLocked(const Link* link, std::uint64_t generation) {
  auto& given = T().given;
  for (auto it = given.begin(); it != given.end();) {
    const bool ended = link ? it->first.link == link : (it->first.link == nullptr && it->first.generation <= generation);
    if (!ended) {
      ++it;
      continue;
    }
    for (KeptAnswer& a : it->second.list) KeepOrphanLocked(std::move(a));
    it = given.erase(it);
  }
}

void ForgetAnswersLocked() {
  T().incoming.clear();
  T().given.clear();
  T().orphans.Clear();
}

}  // namespace tqv::session::detail
