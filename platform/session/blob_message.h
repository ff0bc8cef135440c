#pragma once
// A message that carries a block of bytes each way: the session's own
// transport for calls between processes (local COM servers). lParam points
// at a BlobParam; the receiver reads `in` and fills `out`. It can only be
// sent, never posted.
#include <string>

#include "platform/session/handles.h"

namespace tqv::session {

inline constexpr UINT kBlobMessage = 0xC000;

struct BlobParam {
  std::string in;
  std::string out;
};

}  // namespace tqv::session
