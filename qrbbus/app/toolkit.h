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

#include "outside/ddeserverkit/kit_types.h"
#include "platform/base/win_types.h"

namespace qrbbus {

using ddekit::HDB;
using ddekit::HLOGDEV;
using ddekit::HPROT;
using ddekit::IDLD;
using ddekit::PT_DISCRETE;
using ddekit::PT_INTEGER;
using ddekit::PT_MESSAGE;
using ddekit::PT_REAL;
using ddekit::PTVALUE;

inline HPROT const kStatusPointHandle = reinterpret_cast<HPROT>(std::uintptr_t{0xFFFF});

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
