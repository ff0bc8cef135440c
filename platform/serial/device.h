#pragma once
// The back end of a Port (internal to platform/serial): one device a port
// drives. Operations and results are those of Port (serial.h).
#include <memory>
#include <string>

#include "platform/serial/serial.h"

namespace tqv::serial {

class FakeLine;

class Device {
 public:
  virtual ~Device() = default;
  virtual Properties GetProperties() const = 0;
  virtual bool SetQueueSizes(DWORD rxSize, DWORD txSize) = 0;
  virtual bool GetSettings(LineSettings* settings) const = 0;
  virtual bool Configure(const LineSettings& settings) = 0;
  virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
  virtual bool GetTimeouts(Timeouts* timeouts) const = 0;
  virtual bool Read(void* buffer, DWORD size, DWORD* read) = 0;
  virtual bool Write(const void* data, DWORD size, DWORD* written) = 0;
  // What is there / what the device takes now; never waits.
  virtual bool ReadNow(void* buffer, DWORD size, DWORD* read) = 0;
  virtual bool WriteNow(const void* data, DWORD size, DWORD* written) = 0;
  virtual bool ClearErrors(DWORD* errors, LineStatus* status) = 0;
  virtual bool Purge(bool input, bool output) = 0;
  virtual bool SetXon() = 0;
  virtual bool SetBreak(bool on) = 0;
  virtual bool SetDtr(bool on) = 0;
  virtual bool SetRts(bool on) = 0;
  virtual bool GetModemStatus(DWORD* status) = 0;
  virtual DWORD InputWaiting() const = 0;
  virtual DWORD OutputWaiting() const = 0;
  // Waits at most ms for input (when input is set) or for room to write
  // (when output is set); with neither it only sleeps.
  virtual void WaitReady(bool input, bool output, DWORD ms) = 0;
};

// The terminal back end on a device path; null with GetLastError set.
std::unique_ptr<Device> OpenTtyDevice(const std::string& path);

// The fake back end over a real device (fake_line.cpp).
std::unique_ptr<Device> WrapInFake(std::unique_ptr<Device> inner, std::shared_ptr<FakeLine> controls);
// The controls installed for a device path, or null (fake_line.cpp).
std::shared_ptr<FakeLine> FakeFor(const std::string& devicePath);

}  // namespace tqv::serial
