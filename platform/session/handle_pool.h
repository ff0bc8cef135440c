#pragma once
// Window handles the broker has set aside for this process (internal): a
// child window is made with one of them and announced to the broker without
// waiting for an answer. The broker takes such an announcement only for a
// handle it set aside for the same connection.
#include <cstdint>

namespace tqv::session::detail {

// A handle set aside on the current connection, asking the broker for a
// batch when none is left; 0 when the session cannot be reached.
std::uint64_t TakeReservedHandle();

}  // namespace tqv::session::detail
