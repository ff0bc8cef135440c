// The fake back end: a wrapper around the real device that adds the line
// errors, hold flags and queue limits a test sets.
#include "platform/serial/fake_line.h"

#include <map>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/serial/device.h"

namespace tqv::serial {
namespace {

// Controls per device path, each behind a shared_ptr so that a test's handle and any FakeDevice
// wrapped around a port keep the same FakeLine even after the map entry is replaced or erased.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<FakeLine>> lines;
};

// Function-local static, built on first use, so every caller in the process shares one map.
Registry& Fakes() {
  static Registry r;
  return r;
}

}  // namespace

// Bits are OR-ed in, so errors injected twice before a check are all reported, once, by the next
// check that succeeds; FakeDevice::ClearErrors resets them to 0.
void FakeLine::InjectErrors(DWORD errors) {
  std::lock_guard lock(mutex_);
  errors_ |= errors;
}

// Replaces the flags instead of adding to them; while any transmit hold bit is set, FakeDevice
// keeps written bytes in its own buffer.
void FakeLine::SetHolds(DWORD holds) {
  std::lock_guard lock(mutex_);
  holds_ = holds;
}

// FakeDevice::GetProperties reports these in place of the inner device's limits; both stay 0 until
// set.
void FakeLine::SetMaxQueues(DWORD maxRx, DWORD maxTx) {
  std::lock_guard lock(mutex_);
  maxRx_ = maxRx;
  maxTx_ = maxTx;
}

void FakeLine::FailChecks(bool fail) {
  std::lock_guard lock(mutex_);
  failChecks_ = fail;
}

void FakeLine::SetModemStatus(DWORD status) {
  std::lock_guard lock(mutex_);
  modem_ = status;
}

// The getters lock because FakeDevice writes these fields from the port's thread while a test may
// read them from another.
int FakeLine::xonRequests() const {
  std::lock_guard lock(mutex_);
  return xonRequests_;
}

bool FakeLine::dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool FakeLine::rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

bool FakeLine::breakOn() const {
  std::lock_guard lock(mutex_);
  return break_;
}

// Each call makes fresh controls with all fields zero or false and replaces any earlier entry for
// the path; a port opened before keeps the FakeLine it was wrapped with, only later opens see the
// new one.
std::shared_ptr<FakeLine> InstallFakeLine(const std::string& devicePath) {
  auto line = std::make_shared<FakeLine>();
  std::lock_guard lock(Fakes().mutex);
  Fakes().lines[devicePath] = line;
  return line;
}

// Affects only ports opened afterwards; a wrapped port keeps its controls alive through its
// shared_ptr.
void RemoveFakeLine(const std::string& devicePath) {
  std::lock_guard lock(Fakes().mutex);
  Fakes().lines.erase(devicePath);
}

// Null when nothing is installed for the exact path string, and Port::Open then leaves the device
// unwrapped.
std::shared_ptr<FakeLine> FakeFor(const std::string& devicePath) {
  std::lock_guard lock(Fakes().mutex);
  auto it = Fakes().lines.find(devicePath);
  return it == Fakes().lines.end() ? nullptr : it->second;
}

class FakeDevice final : public Device {
 public:
  FakeDevice(std::unique_ptr<Device> inner, std::shared_ptr<FakeLine> line)
      : inner_(std::move(inner)), line_(std::move(line)) {}

  // All other properties come from the inner device unchanged.
  Properties GetProperties() const override {
    Properties p = inner_->GetProperties();
    std::lock_guard lock(line_->mutex_);
    p.maxRxQueue = line_->maxRx_;
    p.maxTxQueue = line_->maxTx_;
    return p;
  }
  bool SetQueueSizes(DWORD rx, DWORD tx) override { return inner_->SetQueueSizes(rx, tx); }
  bool GetSettings(LineSettings* s) const override { return inner_->GetSettings(s); }
  // Recorded only after the inner device accepted the settings; any mode other than kDisable
  // (enable, handshake, toggle) counts as the line being on.
  bool Configure(const LineSettings& s) override {
    if (!inner_->Configure(s)) return false;
    std::lock_guard lock(line_->mutex_);
    line_->dtr_ = s.dtr != DtrControl::kDisable;
    line_->rts_ = s.rts != RtsControl::kDisable;
    return true;
  }
  bool SetTimeouts(const Timeouts& t) override { return inner_->SetTimeouts(t); }
  bool GetTimeouts(Timeouts* t) const override { return inner_->GetTimeouts(t); }
  bool Read(void* buffer, DWORD size, DWORD* read) override { return inner_->Read(buffer, size, read); }
  bool ReadNow(void* buffer, DWORD size, DWORD* read) override { return inner_->ReadNow(buffer, size, read); }

  // Release runs first so bytes held earlier leave before new ones; while held, the bytes are
  // reported as fully written at once, so the port's write time-outs never run out on a hold.
  bool Write(const void* data, DWORD size, DWORD* written) override {
    Release();
    if (Held()) {
      held_.append(static_cast<const char*>(data), size);
      *written = size;
      return true;
    }
    return inner_->Write(data, size, written);
  }

  // Bytes also queue behind a non-empty buffer with no hold set, which keeps the order: if Release
  // got only "b" of "bcd" out, a new "e" goes to the buffer as "cde" instead of ahead of "cd".
  bool WriteNow(const void* data, DWORD size, DWORD* written) override {
    Release();
    if (Held() || !held_.empty()) {
      held_.append(static_cast<const char*>(data), size);
      *written = size;
      return true;
    }
    return inner_->WriteNow(data, size, written);
  }

  // A forced failure returns before the injected errors are taken, so they wait for the next check
  // that succeeds.
  bool ClearErrors(DWORD* errors, LineStatus* status) override {
    Release();
    DWORD injected = 0, holds = 0;
    {
      std::lock_guard lock(line_->mutex_);
      if (line_->failChecks_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
      }
      injected = line_->errors_;
      line_->errors_ = 0;
      holds = line_->holds_;
    }
    DWORD real = 0;
    if (!inner_->ClearErrors(&real, status)) return false;
    if (errors) *errors = real | injected;
    // Status may be null; when given, the inner device's holds get the configured ones OR-ed in
    // and its output count gets the bytes held here added.
    if (status) {
      status->holds |= holds;
      status->outQueue += static_cast<DWORD>(held_.size());
    }
    return true;
  }

  // An output purge also drops the bytes held here, before the inner device purges its own.
  bool Purge(bool input, bool output) override {
    if (output) held_.clear();
    return inner_->Purge(input, output);
  }

  // Clears only the XOFF hold; CTS, DSR and RLSD holds set by the test stay, and Release then
  // sends held bytes only if none of them is set.
  bool SetXon() override {
    {
      std::lock_guard lock(line_->mutex_);
      ++line_->xonRequests_;
      line_->holds_ &= ~kHoldXoff;
    }
    Release();
    return inner_->SetXon();
  }

  // The break state is recorded only when the inner device accepted it.
  bool SetBreak(bool on) override {
    if (!inner_->SetBreak(on)) return false;
    std::lock_guard lock(line_->mutex_);
    line_->break_ = on;
    return true;
  }
  bool SetDtr(bool on) override { return SetOutput(&FakeLine::dtr_, on, &Device::SetDtr); }
  bool SetRts(bool on) override { return SetOutput(&FakeLine::rts_, on, &Device::SetRts); }
  // Modem status comes only from the controls, never from the inner device, and this call always
  // succeeds.
  bool GetModemStatus(DWORD* status) override {
    std::lock_guard lock(line_->mutex_);
    *status = line_->modem_;
    return true;
  }
  DWORD InputWaiting() const override { return inner_->InputWaiting(); }
  DWORD OutputWaiting() const override { return inner_->OutputWaiting() + static_cast<DWORD>(held_.size()); }
  // Bytes held here leave only through Release, so the inner device is asked to wake for output
  // only when none are held.
  void WaitReady(bool input, bool output, DWORD ms) override {
    inner_->WaitReady(input, output && held_.empty(), ms);
  }

 private:
  // Any one of CTS, DSR, RLSD or XOFF holds all output.
  bool Held() const {
    std::lock_guard lock(line_->mutex_);
    return (line_->holds_ & kTransmitHolds) != 0;
  }
  // Bytes held back go out once no transmit hold is set, as far as the
  // device takes them now.
  void Release() {
    if (held_.empty() || Held()) return;
    // Only the part WriteNow accepted is erased; the rest stays at the front for a later call, and
    // a failed write leaves written at 0 so nothing is dropped.
    DWORD written = 0;
    inner_->WriteNow(held_.data(), static_cast<DWORD>(held_.size()), &written);
    held_.erase(0, written);
  }

  // state names a FakeLine field and set a Device method, so SetDtr and SetRts share one path: the
  // inner device first, the record only on success.
  bool SetOutput(bool FakeLine::*state, bool on, bool (Device::*set)(bool)) {
    if (!(inner_.get()->*set)(on)) return false;
    std::lock_guard lock(line_->mutex_);
    line_.get()->*state = on;
    return true;
  }

  std::unique_ptr<Device> inner_;
  std::shared_ptr<FakeLine> line_;
  // Bytes written while a hold was set and not yet given to the inner device; used only by this
  // object's own calls, outside the FakeLine mutex.
  std::string held_;
};

// Ownership of the inner device moves into the wrapper, which forwards every call to it.
std::unique_ptr<Device> WrapInFake(std::unique_ptr<Device> inner, std::shared_ptr<FakeLine> controls) {
  return std::make_unique<FakeDevice>(std::move(inner), std::move(controls));
}

}  // namespace tqv::serial
