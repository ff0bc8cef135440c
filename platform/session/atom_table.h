#pragma once
// The session's global atoms (internal, broker side): names of up to 255
// characters, compared without regard to case, numbered 0xC000..0xFFFF,
// with references counted per client. An atom goes when its last reference
// does; a client's references go with it. A message that hands atoms over
// moves a reference the sender holds to the receiver.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tqv::session::detail {

class AtomTable {
 public:
  static constexpr std::uint32_t kFirst = 0xC000;
  static constexpr std::uint32_t kLast = 0xFFFF;

  // The name's atom with one more reference of the client's (0: the table
  // is full).
  std::uint32_t Add(const std::string& name, std::uint64_t client);
  // 0 when there is none.
  std::uint32_t Find(const std::string& name) const;
  std::optional<std::string> Name(std::uint32_t atom) const;
  // One reference goes: the client's own first, else any (the receiver of
  // a handed-over atom deletes it). False for no such atom.
  bool Delete(std::uint32_t atom, std::uint64_t client);
  void HandOver(const std::vector<std::uint32_t>& atoms, std::uint64_t from, std::uint64_t to);
  void ClientGone(std::uint64_t client);

 private:
  struct Atom {
    std::string name;
    std::map<std::uint64_t, std::uint32_t> refs;  // client -> references
  };
  std::map<std::uint32_t, Atom> atoms_;
};

}  // namespace tqv::session::detail
