#include "platform/session/dde_params.h"

#include <mutex>
#include <unordered_map>

#include "platform/session/runtime.h"

namespace tqv::session::dde {
namespace {

// Packed values carry this tag in their top bits, so that they are never
// mistaken for a pair of words.
constexpr std::uint64_t kTag = 0x5DD0000000000000ull;
constexpr std::uint64_t kTagMask = 0xFFF0000000000000ull;

struct Table {
  std::mutex mu;
  std::unordered_map<std::uint64_t, std::pair<UINT_PTR, UINT_PTR>> entries;
  std::uint64_t next = 1;
};
Table& T() {
  static Table& t = runtime::Shared<Table>("session.dde_params");
  return t;
}

}  // namespace

LPARAM Pack(UINT, UINT_PTR lo, UINT_PTR hi) {
  Table& t = T();
  std::lock_guard lock(t.mu);
  std::uint64_t key = t.next++;
  t.entries[key] = {lo, hi};
  return static_cast<LPARAM>(kTag | key);
}

bool IsPacked(LPARAM lParam) {
  std::uint64_t v = static_cast<std::uint64_t>(lParam);
  if ((v & kTagMask) != kTag) return false;
  Table& t = T();
  std::lock_guard lock(t.mu);
  return t.entries.count(v & ~kTagMask) != 0;
}

bool Unpack(UINT, LPARAM lParam, UINT_PTR* lo, UINT_PTR* hi) {
  std::uint64_t v = static_cast<std::uint64_t>(lParam);
  if ((v & kTagMask) == kTag) {
    Table& t = T();
    std::lock_guard lock(t.mu);
    auto it = t.entries.find(v & ~kTagMask);
    if (it != t.entries.end()) {
      if (lo) *lo = it->second.first;
      if (hi) *hi = it->second.second;
      return true;
    }
  }
  if (lo) *lo = LOWORD(static_cast<std::uintptr_t>(lParam));
  if (hi) *hi = HIWORD(static_cast<std::uintptr_t>(lParam));
  return true;
}

bool Free(UINT, LPARAM lParam) {
  std::uint64_t v = static_cast<std::uint64_t>(lParam);
  if ((v & kTagMask) != kTag) return true;  // a plain pair: nothing to free
  Table& t = T();
  std::lock_guard lock(t.mu);
  return t.entries.erase(v & ~kTagMask) != 0;
}

LPARAM Reuse(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR lo, UINT_PTR hi) {
  Free(msgIn, lParam);
  return Pack(msgOut, lo, hi);
}

}  // namespace tqv::session::dde
