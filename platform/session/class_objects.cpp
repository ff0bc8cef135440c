// Class objects announced to the session.
#include "platform/session/class_objects.h"

#include <algorithm>

#include "platform/text/codepage.h"

namespace tqv::session::detail {

bool ClassObjects::Announce(std::uint64_t client, std::uint32_t pid, const std::string& clsidText,
                            const std::string& endpoint, bool singleUse, std::uint64_t cookie) {
  const std::string clsid = text::UpperAnsi(clsidText);
  // A multiple-use announcement is refused when another client already serves this class for
  // multiple use; single-use ones, and the same client again, are always added.
  for (auto [it, end] = classes_.equal_range(clsid); it != end; ++it)
    if (!singleUse && !it->second.singleUse && it->second.client != client) return false;
  classes_.emplace(clsid, ClassObject{client, pid, cookie, endpoint, singleUse});
  // Keeps new cookies beyond every cookie taken: a rejoining client announcing cookie 7 while the
  // next is 3 moves it to 8.
  nextCookie_ = std::max(nextCookie_, cookie + 1);
  return true;
}

bool ClassObjects::Revoke(std::uint64_t cookie, std::uint64_t client) {
  // A linear scan, since entries are keyed by class id; only the announcing client can revoke its
  // cookie.
  for (auto it = classes_.begin(); it != classes_.end(); ++it) {
    if (it->second.cookie == cookie && it->second.client == client) {
      classes_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<ClassObjects::Found> ClassObjects::Take(const std::string& clsid) {
  auto it = classes_.find(text::UpperAnsi(clsid));
  if (it == classes_.end()) return std::nullopt;
  Found found{it->second.endpoint, it->second.pid};
  // A multiple-use entry stays for later activations.
  if (it->second.singleUse) classes_.erase(it);
  return found;
}

void ClassObjects::ClientGone(std::uint64_t client) {
  std::erase_if(classes_, [&](const auto& each) { return each.second.client == client; });
}

}  // namespace tqv::session::detail
