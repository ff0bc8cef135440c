#pragma once
// Element ids that QmtStart gives project objects: four lower-case
// hexadecimal groups without leading zeros joined by "-" ("%x-%x-%x-%x"):
// the GUID's first, second and third fields, and a 32-bit number folded from
// its last eight bytes (the first four exclusive-or the last four, each read
// big-endian), so every byte of a new GUID counts towards the id.
#include <string>

#include "platform/com/guid.h"

namespace starter {

std::string FormatElementId(const GUID& guid);
// The id of a new GUID.
std::string NewElementId();

}  // namespace starter
