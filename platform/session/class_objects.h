#pragma once
// The class objects announced to the session for activation (internal,
// broker side): one server per class and machine, so a class object for
// multiple use that another client has announced already stays the only
// one (the newcomer hands its activation over to it); a single-use one
// serves one activation. Cookies are the announcing client's: one that joins
// again after its broker ended keeps those it had (rejoin.h), and the next
// new cookie is beyond every cookie taken.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tqv::session::detail {

class ClassObjects {
 public:
  struct Found {
    std::string endpoint;
    std::uint32_t pid = 0;
  };
  // A new cookie for an announcement.
  std::uint64_t NextCookie() const { return nextCookie_; }
  // False when refused (another client serves the class for multiple use).
  bool Announce(std::uint64_t client, std::uint32_t pid, const std::string& clsid, const std::string& endpoint,
                bool singleUse, std::uint64_t cookie);
  bool Revoke(std::uint64_t cookie, std::uint64_t client);
  // The class's object to activate (a single-use one is taken).
  std::optional<Found> Take(const std::string& clsid);
  void ClientGone(std::uint64_t client);

 private:
  struct ClassObject {
    std::uint64_t client = 0;
    std::uint32_t pid = 0;
    std::uint64_t cookie = 0;
    std::string endpoint;
    bool singleUse = false;
  };
  std::multimap<std::string, ClassObject> classes_;  // by class id in upper case
  std::uint64_t nextCookie_ = 1;
};

}  // namespace tqv::session::detail
