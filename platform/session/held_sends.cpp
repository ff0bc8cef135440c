// Sends held for a window of an earlier broker that has not come back yet.
#include "platform/session/held_sends.h"

namespace tqv::session::detail {

void HeldSends::Take(Clock::time_point now, const std::function<bool(std::uint64_t)>& present,
                     std::vector<Held>* ready, std::vector<Held>* due) {
  std::vector<Held> keep;
  for (Held& h : held_) {
    if (present(h.target)) ready->push_back(std::move(h));
    else if (now >= h.until) due->push_back(std::move(h));
    else keep.push_back(std::move(h));
  }
  held_.swap(keep);
}

void HeldSends::ClientGone(std::uint64_t client) {
  std::erase_if(held_, [&](const Held& h) { return h.client == client; });
}

}  // namespace tqv::session::detail
