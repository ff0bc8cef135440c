#pragma once
// When the broker takes a window's thread, or a whole process, for one that
// does not answer, and what it then holds back (internal, broker side):
//   - a thread does not answer when a message the broker passed on to it has
//     waited wire::kHungMs (5 s, as a desktop takes a window for hung)
//     without its answer; a message whose sender ended or gave up still
//     counts until it is answered (the thread answers a message it finds
//     past its time without running it, see core.h);
//   - a process does not read when its socket took nothing of what waits
//     for it in the broker for kNotReading (its buffer is full: a few
//     hundred frames at least);
//   - posts to a process that does not read, or for which kMaxHeldForPosts
//     waits already however it reads, are refused (kFull).
// Broadcasts and sends that abort if hung pass over a window whose thread or
// process does not answer (kSkipIfHung: answered kHung, never delivered).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/session/wire.h"

namespace tqv::session::detail {

class NotAnswering {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kHung = std::chrono::milliseconds(wire::kHungMs);
  static constexpr auto kNotReading = std::chrono::milliseconds(500);
  static constexpr std::size_t kMaxHeldForPosts = 1u << 20;

  // What waits for a client in the broker: bytes its socket has not taken,
  // and since when it has taken none of them (while held > 0).
  struct Backlog {
    std::size_t held = 0;
    Clock::time_point since;
  };
  static bool NotReading(const Backlog& backlog, Clock::time_point now) {
    return backlog.held > 0 && now - backlog.since >= kNotReading;
  }
  static bool RefusesPosts(const Backlog& backlog, Clock::time_point now) {
    return backlog.held >= kMaxHeldForPosts || NotReading(backlog, now);
  }

  // A sent message (the broker's token) was passed on to a thread of a
  // client; it was answered; the client is gone with its messages.
  void Delivered(std::uint64_t token, std::uint64_t client, std::uint32_t thread, Clock::time_point now);
  void Answered(std::uint64_t token);
  void ClientGone(std::uint64_t client);
  // A message passed on to the thread has waited kHung for its answer.
  bool ThreadHung(std::uint64_t client, std::uint32_t thread, Clock::time_point now) const;
  // Messages passed on and not yet answered (tests).
  std::size_t Waiting() const { return unanswered_.size(); }

 private:
  struct Unanswered {
    std::uint64_t client = 0;
    std::uint32_t thread = 0;
    Clock::time_point since;
  };
  std::unordered_map<std::uint64_t, Unanswered> unanswered_;
};

}  // namespace tqv::session::detail
