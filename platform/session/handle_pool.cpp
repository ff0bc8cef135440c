// Window handles set aside for this process, a batch at a time.
#include "platform/session/handle_pool.h"

#include <mutex>
#include <vector>

#include "platform/session/endpoint.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"

namespace tqv::session::detail {
namespace {

// How many handles one request sets aside.
constexpr std::uint32_t kBatch = 64;

struct HandlePool {
  std::mutex mu;
  std::uint64_t generation = 0;  // the connection the handles belong to
  std::vector<std::uint64_t> free;
};
HandlePool& Pool() {
  static HandlePool& p = runtime::Shared<HandlePool>("session.handle_pool");
  return p;
}

// Takes one for the connection now open (handles of an earlier one are void).
std::uint64_t TakeLocked(HandlePool& p, std::uint64_t generation) {
  if (p.generation != generation) {
    p.free.clear();
    p.generation = generation;
  }
  if (p.free.empty()) return 0;
  const std::uint64_t h = p.free.back();
  p.free.pop_back();
  return h;
}

}  // namespace

std::uint64_t TakeReservedHandle() {
  HandlePool& p = Pool();
  {
    std::lock_guard lock(p.mu);
    if (std::uint64_t h = TakeLocked(p, ConnectionGeneration())) return h;
  }
  wire::Writer f(wire::kReserveHandles, NewRequestId());
  f.U32(kBatch);
  auto reply = Call(f);
  // The generation the batch belongs to: read after the reply, so that a
  // reconnection during the request leaves it unused.
  const std::uint64_t generation = ConnectionGeneration();
  if (!reply) return 0;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) return 0;
  const std::uint32_t n = r.U32();
  if (r.failed() || n > kBatch) return 0;
  std::vector<std::uint64_t> got(n);
  for (auto& h : got) h = r.U64();
  if (r.failed()) return 0;
  std::lock_guard lock(p.mu);
  if (p.generation != generation) {
    p.free.clear();
    p.generation = generation;
  }
  p.free.insert(p.free.end(), got.rbegin(), got.rend());
  return TakeLocked(p, generation);
}

}  // namespace tqv::session::detail
