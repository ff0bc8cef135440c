#pragma once
// What the engine needs of the DDE server toolkit: delivering a value to a
// toolkit point (DbNewValueFromDevice), making and reading message values,
// and the toolkit's logging function. The server host supplies the real
// toolkit; tests play it.
//
// Handles: a topic is handed to the toolkit as its record (HLOGDEV), a
// point as its record (HPROT; the STATUS item as 0xFFFF); the toolkit names
// its own points by HDB and its logical devices by IDLD.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace qrbbus {

using HLOGDEV = void*;
using HPROT = void*;
using HDB = std::uintptr_t;
using IDLD = std::uintptr_t;

inline HPROT const kStatusPointHandle = reinterpret_cast<HPROT>(std::uintptr_t{0xFFFF});

// Toolkit point types.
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

class QrbToolkit {
 public:
  virtual ~QrbToolkit() = default;
  virtual void DbNewValueFromDevice(HDB hDb, PTVALUE value) = 0;
  // A message value holding text; delivered values are the toolkit's.
  virtual PTVALUE MakeMessageValue(std::string_view text) = 0;
  // The text of a poked message value, which is released.
  virtual std::string TakeMessageValue(PTVALUE value) = 0;
  virtual void Log(std::string_view text) = 0;
};

}  // namespace qrbbus
