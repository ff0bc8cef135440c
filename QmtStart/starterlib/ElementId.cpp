#include "QmtStart/starterlib/ElementId.h"

#include <cstdio>

namespace starter {

std::string FormatElementId(const GUID& guid) {
  auto word = [&](int at) {
    return (DWORD{guid.Data4[at]} << 24) | (DWORD{guid.Data4[at + 1]} << 16) | (DWORD{guid.Data4[at + 2]} << 8) |
           DWORD{guid.Data4[at + 3]};
  };
  char text[48];
  std::snprintf(text, sizeof text, "%x-%x-%x-%x", static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), static_cast<unsigned>(word(0) ^ word(4)));
  return text;
}

std::string NewElementId() { return FormatElementId(tqv::com::NewGuid()); }

}  // namespace starter
