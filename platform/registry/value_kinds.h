#pragma once
// Small helpers the registry's sources share (internal to platform/registry).
#include "platform/registry/registry.h"

namespace tqv::registry::detail {

// An error number as the registry calls return it.
inline LONG Err(DWORD e) { return static_cast<LONG>(e); }

// Whether values of this type hold text (converted between the 8-bit and
// UTF-16 forms).
inline bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace tqv::registry::detail
