#pragma once
// Independent pieces of work run on the processor cores this process may
// use. One pool serves the whole process: its threads are made as calls can
// use them (a call of n pieces uses n - 1), at most one fewer than the usable
// cores, and the caller works too, so on a single core everything runs in
// the caller's thread, in order.
#include <cstddef>
#include <functional>

namespace tqv::base {

// Cores this process may be scheduled on (its affinity; at least 1).
int UsableCores();

// Calls body(0) .. body(count - 1), each exactly once, spread over the
// pool's threads and the caller; returns when all have returned. The calls
// must not depend on each other's order. A call made from inside a body runs
// its pieces in that thread. When bodies throw, the first exception is
// rethrown here after all have ended.
void ParallelFor(size_t count, const std::function<void(size_t)>& body);

}  // namespace tqv::base
