#pragma once
// Handles and point values of the DDE server toolkit, shared by the toolkit
// and the protocols it serves. A protocol hands the toolkit its own records
// as handles (HLOGDEV for a logical device, HPROT for a point); the toolkit
// names its points by HDB and its logical devices by IDLD.
#include <cstdint>

#include "platform/base/win_types.h"

namespace ddekit {

using HLOGDEV = void*;
using HPROT = void*;
using HDB = std::uintptr_t;
using IDLD = std::uintptr_t;

// Point types.
inline constexpr int PT_DISCRETE = 1;
inline constexpr int PT_INTEGER = 2;
inline constexpr int PT_REAL = 3;
inline constexpr int PT_MESSAGE = 4;

// A point value as the toolkit passes it: by the point's type.
union PTVALUE {
  DWORD discrete;
  LONG integer;
  float real;
  std::uintptr_t message;  // a message value of the toolkit
};

}  // namespace ddekit
