#include "platform/registry/handle_table.h"

#include <mutex>
#include <unordered_map>

namespace tqv::registry::detail {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, OpenKey> open;
  // Handles are never reused, so a closed handle stays invalid.
  std::uintptr_t next = 0x1000;
};

Table& Handles() {
  static Table* t = new Table;  // never destroyed: handles may be closed at exit
  return *t;
}

}  // namespace

HKEY AddHandle(const OpenKey& key) {
  Table& t = Handles();
  std::lock_guard lock(t.mutex);
  std::uintptr_t h = t.next;
  t.next += 4;
  t.open.emplace(h, key);
  return reinterpret_cast<HKEY>(h);
}

std::optional<OpenKey> FindHandle(HKEY handle) {
  Table& t = Handles();
  std::lock_guard lock(t.mutex);
  auto it = t.open.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.open.end()) return std::nullopt;
  return it->second;
}

bool RemoveHandle(HKEY handle) {
  Table& t = Handles();
  std::lock_guard lock(t.mutex);
  return t.open.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0;
}

}  // namespace tqv::registry::detail
