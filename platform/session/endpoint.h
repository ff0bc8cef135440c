#pragma once
// The process's connection to the broker (internal). Requests may be made
// from any thread, never while holding the window layer's lock.
#include <optional>
#include <string>

#include "platform/session/wire.h"

namespace tqv::session::detail {

// Connects (starting the broker when needed); false when unreachable.
bool EnsureConnected();
// Sends a request and waits for its reply (the body of the reply frame, at
// its status field). nullopt when the session cannot be reached.
std::optional<std::string> Call(wire::Writer& request);
// A frame without a reply.
bool Send(wire::Writer& frame);
std::uint64_t NewRequestId();
// Which connection is open (a new number after each reconnection); 0 when
// none. A reply owed on one connection must not go out on a later one.
std::uint64_t ConnectionGeneration();
// This process's id as the broker knows it.
std::uint32_t ProcessId();
void CloseConnection();

}  // namespace tqv::session::detail
