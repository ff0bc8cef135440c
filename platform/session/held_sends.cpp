// Sends held for a window of an earlier broker that has not come back yet.
#include "platform/session/held_sends.h"

namespace tqv::session::detail {

void HeldSends::Take(std::chrono::steady_clock::time_point now, const std::function<bool(std::uint64_t)>& present,
                     std::vector<HeldSend>* ready, std::vector<HeldSend>* due) {
  std::vector<HeldSend> keep;
  for (HeldSend& h : held_) {
    if (present(h.target)) ready->push_back(std::move(h));
    else if (now >= h.until) due->push_back(std::move(h));
    else keep.push_back(std::move(h));
  }
  held_.swap(keep);
}

void HeldSends::ClientGone(std::uint64_t client) {
  std::erase_if(held_, [&](const HeldSend& h) { return h.client == client; });
}

}  // namespace tqv::session::detail
