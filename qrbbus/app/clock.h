#pragma once
// The engine's clock: the tick count, the local time and the pause of the
// busy loop of a data type search. The server runs on SystemClock; tests
// drive a clock of their own so that time passes as they choose.
#include "platform/base/win_types.h"

namespace qrbbus {

class QrbClock {
 public:
  virtual ~QrbClock() = default;
  virtual DWORD Now() = 0;
  virtual SYSTEMTIME LocalTime() = 0;
  // Gives up the processor for a moment (one pass of a blocking wait).
  virtual void Yield() = 0;
};

class SystemClock final : public QrbClock {
 public:
  DWORD Now() override;
  SYSTEMTIME LocalTime() override;
  void Yield() override;
};

}  // namespace qrbbus
