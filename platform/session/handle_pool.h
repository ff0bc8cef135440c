#pragma once
// Window handles the broker has set aside for this process (internal): a
// child window is made with one of them and announced to the broker without
// waiting for an answer. The broker takes such an announcement for a handle
// it set aside for the same connection, or for one of an earlier broker
// that nobody holds (a window whose handle was taken before that broker
// ended).
#include <cstdint>

#include "platform/session/wire.h"

namespace tqv::session::detail {

// A handle set aside on the current connection, asking the broker for a
// batch when none is left (again of the next broker when the broker ends
// meanwhile); 0 when the session cannot be reached.
std::uint64_t TakeReservedHandle();

// Announces a window made with such a handle (its kCreateReserved frame);
// with `wait` (any window but a child) returns once the broker has taken it
// in. When the connection ends first (the broker ended), the window, in this
// process's table since before the end was seen, went to the next broker
// with the program's rejoin; the announcement is made again there, where
// the window is known already or, its handle taken before the end and the
// announcement made after, is taken as a window of an earlier broker. False
// when the session cannot be reached.
bool AnnounceReserved(wire::Writer& window, bool wait);

}  // namespace tqv::session::detail
