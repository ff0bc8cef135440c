// The broker's rule for threads and processes that do not answer.
#include "platform/session/not_answering.h"

namespace tqv::session::detail {

void NotAnswering::Delivered(std::uint64_t token, std::uint64_t client, std::uint32_t thread, Clock::time_point now) {
  unanswered_[token] = Unanswered{client, thread, now};
}

void NotAnswering::Answered(std::uint64_t token) { unanswered_.erase(token); }

void NotAnswering::ClientGone(std::uint64_t client) {
  std::erase_if(unanswered_, [&](const auto& each) { return each.second.client == client; });
}

bool NotAnswering::ThreadHung(std::uint64_t client, std::uint32_t thread, Clock::time_point now) const {
  for (const auto& [token, u] : unanswered_)
    if (u.client == client && u.thread == thread && now - u.since >= kHung) return true;
  return false;
}

}  // namespace tqv::session::detail
