// The session's global atoms.
#include "platform/session/atom_table.h"

#include "platform/text/codepage.h"

namespace tqv::session::detail {

// Add reuses a name already present, found without regard to case; otherwise it takes the lowest
// free number from kFirst up. For example, with 0xC000 and 0xC002 held, a new name gets 0xC001.
// When all 0x4000 numbers are taken, `a` stays 0 and no reference is counted.
std::uint32_t AtomTable::Add(const std::string& name, std::uint64_t client) {
  std::uint32_t a = Find(name);
  for (std::uint32_t x = kFirst; a == 0 && x <= kLast; ++x) {
    if (atoms_.count(x) == 0) {
      a = x;
      atoms_[x].name = name;
    }
  }
  if (a != 0) atoms_[a].refs[client]++;
  return a;
}

std::uint32_t AtomTable::Find(const std::string& name) const {
  // This is a linear scan in number order, and it never yields 0 because numbers start at kFirst.
  for (const auto& [a, rec] : atoms_)
    if (text::EqualsNoCase(rec.name, name)) return a;
  return 0;
}

std::optional<std::string> AtomTable::Name(std::uint32_t atom) const {
  auto it = atoms_.find(atom);
  if (it == atoms_.end()) return std::nullopt;
  return it->second.name;
}

bool AtomTable::Delete(std::uint32_t atom, std::uint64_t client) {
  auto it = atoms_.find(atom);
  if (it == atoms_.end()) return false;
  auto& refs = it->second.refs;
  auto own = refs.find(client);
  // The map is ordered, so a client that holds no reference takes one from the lowest client id.
  if (own == refs.end()) own = refs.begin();
  if (own != refs.end() && --own->second == 0) refs.erase(own);
  // Delete still returns true when it removes the atom's last reference and erases it.
  if (refs.empty()) atoms_.erase(it);
  return true;
}

void AtomTable::HandOver(const std::vector<std::uint32_t>& atoms, std::uint64_t from, std::uint64_t to) {
  if (from == to) return;
  for (std::uint32_t a : atoms) {
    auto it = atoms_.find(a);
    if (it == atoms_.end()) continue;
    auto ref = it->second.refs.find(from);
    if (ref == it->second.refs.end()) continue;
    // One reference moves per listed atom. An atom listed twice moves two, and atoms the sender
    // does not hold are skipped.
    if (--ref->second == 0) it->second.refs.erase(ref);
    it->second.refs[to]++;
  }
}

void AtomTable::ClientGone(std::uint64_t client) {
  for (auto a = atoms_.begin(); a != atoms_.end();) {
    // Every reference of the client goes at once, whatever its count, and atoms left with none are
    // erased.
    a->second.refs.erase(client);
    a = a->second.refs.empty() ? atoms_.erase(a) : std::next(a);
  }
}

}  // namespace tqv::session::detail
