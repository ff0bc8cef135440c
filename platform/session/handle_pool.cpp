// Window handles set aside for this process, a batch at a time.
#include "platform/session/handle_pool.h"

#include <mutex>
#include <optional>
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

// A batch set aside on the connection open now; nullopt when the session
// cannot be reached. Empty when that connection ended meanwhile: the
// handles, set aside by a broker that has ended, are not used.
std::optional<std::vector<std::uint64_t>> AskForBatch() {
  wire::Writer f(wire::kReserveHandles, NewRequestId());
  f.U32(kBatch);
  bool ended = false;
  auto reply = Call(f, &ended);
  if (!reply) return ended ? std::optional<std::vector<std::uint64_t>>(std::in_place) : std::nullopt;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) return std::nullopt;
  const std::uint32_t n = r.U32();
  if (r.failed() || n > kBatch) return std::nullopt;
  std::vector<std::uint64_t> got(n);
  for (auto& h : got) h = r.U64();
  if (r.failed()) return std::nullopt;
  return got;
}

// Requests made at most while brokers end one after another.
constexpr int kMaxAsks = 16;

}  // namespace

std::uint64_t TakeReservedHandle() {
  HandlePool& p = Pool();
  {
    std::lock_guard lock(p.mu);
    if (std::uint64_t h = TakeLocked(p, ConnectionGeneration())) return h;
  }
  // A broker that ends while the batch is asked for takes it along: it is
  // asked for again of the next one.
  for (int ask = 0; ask < kMaxAsks; ++ask) {
    const auto got = AskForBatch();
    if (!got) return 0;
    // The generation the batch belongs to: read after the reply, so that a
    // reconnection during the request leaves it unused.
    const std::uint64_t generation = ConnectionGeneration();
    std::lock_guard lock(p.mu);
    if (p.generation != generation) {
      p.free.clear();
      p.generation = generation;
    }
    p.free.insert(p.free.end(), got->rbegin(), got->rend());
    if (std::uint64_t h = TakeLocked(p, generation)) return h;
  }
  return 0;
}

bool AnnounceReserved(wire::Writer& window, bool wait) {
  for (int ask = 0; ask < kMaxAsks; ++ask) {
    bool ended = false;
    if (!Send(window, &ended)) {
      if (ended) continue;
      return false;
    }
    if (!wait) return true;
    wire::Writer sync(wire::kSync, NewRequestId());
    const auto reply = Call(sync, &ended);
    if (reply) return wire::Reader(*reply).U32() == wire::kOk;
    if (!ended) return false;
  }
  return false;
}

}  // namespace tqv::session::detail
