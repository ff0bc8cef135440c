#pragma once
// The process's open registry handles: each names a key of the store by id,
// with the access it was opened with and the store generation it belongs to.
#include <cstdint>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/registry/store.h"

namespace tqv::registry::detail {

struct OpenKey {
  KeyId id = 0;
  REGSAM access = 0;
  std::uint64_t generation = 0;
};

HKEY AddHandle(const OpenKey& key);
std::optional<OpenKey> FindHandle(HKEY handle);
// False when the handle was not open.
bool RemoveHandle(HKEY handle);

}  // namespace tqv::registry::detail
