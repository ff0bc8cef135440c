#pragma once
// The fake back end, for tests of what happens on a line the test cannot
// make happen on a pseudo-terminal: line errors, hold flags, modem status,
// small driver queues; it records the DTR, RTS and break states the port
// set. Installed for a device path, it is used by every Port opened on
// that path until it is removed; bytes still go through the real device, so
// the far side of a pseudo-terminal sees what the program writes.
//
// While a transmit hold (CTS, DSR, RLSD, XOFF) is set, written bytes wait
// in the fake's output queue (counted as output waiting) and go out when the
// holds are cleared; SetXon on the port clears an XOFF hold.
//
// Controls may be used from another thread than the port's.
#include <memory>
#include <mutex>
#include <string>

#include "platform/serial/serial.h"

namespace tqv::serial {

class FakeLine {
 public:
  // Error bits reported (once) by the next error check.
  void InjectErrors(DWORD errors);
  // Hold flags reported by every error check until changed.
  void SetHolds(DWORD holds);
  // The driver's queue limits that GetProperties reports.
  void SetMaxQueues(DWORD maxRx, DWORD maxTx);
  // The error check fails with 6 (the device handle went bad).
  void FailChecks(bool fail);
  // The input lines the port reads (kModem bits).
  void SetModemStatus(DWORD status);
  // How often the port asked for XON.
  int xonRequests() const;
  // The output states the port set last (false before it set them).
  bool dtr() const;
  bool rts() const;
  bool breakOn() const;

 private:
  friend class FakeDevice;
  mutable std::mutex mutex_;
  DWORD errors_ = 0;
  DWORD holds_ = 0;
  DWORD maxRx_ = 0;
  DWORD maxTx_ = 0;
  bool failChecks_ = false;
  DWORD modem_ = 0;
  int xonRequests_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  bool break_ = false;
};

// Installs controls for a device path (as opened, for example
// "/dev/pts/3"); replaces earlier ones.
std::shared_ptr<FakeLine> InstallFakeLine(const std::string& devicePath);
void RemoveFakeLine(const std::string& devicePath);

}  // namespace tqv::serial
