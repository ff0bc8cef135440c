#pragma once
// Which remote object a proxy stands for, for the transport's own helpers
// (a client told when the server of its object has gone).
#include <cstdint>

#include "platform/com/unknown.h"

namespace tqv::com::rpc {

// The object id behind p when p is a proxy made by CreateProxy (any of its
// interfaces); false for an object of this process.
bool ProxyObjectId(IUnknown* p, std::uint64_t* id);

}  // namespace tqv::com::rpc
