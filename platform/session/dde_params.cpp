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

// Only these messages carry a packed pair (a global memory handle does not
// fit in a word); the others carry their two words, and WM_DDE_EXECUTE its
// command handle, as plain values.
bool PacksItsParam(UINT msg) { return msg == kAck || msg == kAdvise || msg == kData || msg == kPoke; }

}  // namespace

LPARAM Pack(UINT msg, UINT_PTR lo, UINT_PTR hi) {
  if (msg == kExecute) return static_cast<LPARAM>(hi);
  if (!PacksItsParam(msg)) return static_cast<LPARAM>(MAKELPARAM(static_cast<WORD>(lo), static_cast<WORD>(hi)));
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

bool Unpack(UINT msg, LPARAM lParam, UINT_PTR* lo, UINT_PTR* hi) {
  if (msg == kExecute) {
    if (lo) *lo = 0;
    if (hi) *hi = static_cast<UINT_PTR>(lParam);
    return true;
  }
  std::uint64_t v = static_cast<std::uint64_t>(lParam);
  if (PacksItsParam(msg) && (v & kTagMask) == kTag) {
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

bool Free(UINT msg, LPARAM lParam) {
  std::uint64_t v = static_cast<std::uint64_t>(lParam);
  if (!PacksItsParam(msg) || (v & kTagMask) != kTag) return true;  // a plain value: nothing to free
  Table& t = T();
  std::lock_guard lock(t.mu);
  return t.entries.erase(v & ~kTagMask) != 0;
}

LPARAM Reuse(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR lo, UINT_PTR hi) {
  Free(msgIn, lParam);
  return Pack(msgOut, lo, hi);
}

}  // namespace tqv::session::dde
