// Port: name resolution, the forwarding to its back end, and the port's own
// queues (input read ahead, output the device could not take yet) with the
// event watch on top of them.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/base/win_errors.h"
#include "platform/serial/device.h"
#include "platform/serial/port_map.h"
#include "platform/serial/serial.h"

namespace tqv::serial {
namespace {

// Block size of reads ahead when the program gave no input queue size.
constexpr DWORD kDefaultReadBlock = 4096;
// Longest single wait inside WaitEvent, so that modem lines and errors,
// which wake no poll, are looked at often enough.
constexpr DWORD kEventPollMs = 10;

// A steady clock, so WaitEvent deadlines are not moved by changes of the wall clock.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// A name starting with '/' is taken as a device path as it stands; any other name is looked up in
// the port map, and an unmapped name fails with ERROR_FILE_NOT_FOUND before any device is touched.
std::unique_ptr<Port> Port::Open(std::string_view name) {
  std::string device;
  if (!name.empty() && name.front() == '/') {
    device = std::string(name);
  } else {
    device = DeviceOfPort(name);
    if (device.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  std::unique_ptr<Device> backEnd = OpenTtyDevice(device);
  if (!backEnd) return nullptr;
  // The fake is chosen once, at open time, by the resolved device path.
  if (auto fake = FakeFor(device)) backEnd = WrapInFake(std::move(backEnd), std::move(fake));
  return std::unique_ptr<Port>(new Port(device, std::move(backEnd)));
}

Port::Port(std::string devicePath, std::unique_ptr<Device> device)
    : devicePath_(std::move(devicePath)), device_(std::move(device)) {}

// Output still queued gets its last chance; what the device cannot take now
// is lost, as bytes in a driver queue are when a port is closed.
Port::~Port() { PushPending(); }

Properties Port::GetProperties() const { return device_->GetProperties(); }

// The sizes are kept only after the device accepted them; rxSize_ bounds read-ahead and txSize_
// bounds what WriteQueued accepts.
bool Port::SetQueueSizes(DWORD rxSize, DWORD txSize) {
  if (!device_->SetQueueSizes(rxSize, txSize)) return false;
  rxSize_ = rxSize;
  txSize_ = txSize;
  return true;
}

bool Port::GetSettings(LineSettings* settings) const { return device_->GetSettings(settings); }

// DSR output flow and the event character are handled by the port itself, so their values are kept
// here once the device took the settings.
bool Port::Configure(const LineSettings& settings) {
  if (!device_->Configure(settings)) return false;
  dsrOutFlow_ = settings.dsrOutFlow;
  eventChar_ = settings.eventChar;
  return true;
}

bool Port::SetTimeouts(const Timeouts& timeouts) { return device_->SetTimeouts(timeouts); }
bool Port::GetTimeouts(Timeouts* timeouts) const { return device_->GetTimeouts(timeouts); }

// Hands out from the read position; once all is taken the buffer is reset, e.g. "hello" at
// position 3 with size 10 gives "lo", reaches the end and empties.
DWORD Port::TakeAhead(void* buffer, DWORD size) {
  DWORD n = std::min(size, AheadSize());
  std::memcpy(buffer, ahead_.data() + aheadPos_, n);
  aheadPos_ += n;
  if (aheadPos_ == ahead_.size()) {
    ahead_.clear();
    aheadPos_ = 0;
  }
  return n;
}

// The consumed prefix is dropped before growing, then the buffer is widened to the limit for
// ReadNow and cut back to what came; e.g. limit 4096, 100 bytes held with 40 taken: 60 stay, up to
// 4036 are asked for, 10 arrive, 70 remain and those 10 are returned. A failed read counts as
// none, and the view is good only until ahead_ changes.
std::string_view Port::PullInput() {
  DWORD limit = rxSize_ ? rxSize_ : kDefaultReadBlock;
  if (AheadSize() >= limit) return {};
  if (aheadPos_ > 0) {
    ahead_.erase(0, aheadPos_);
    aheadPos_ = 0;
  }
  size_t before = ahead_.size();
  ahead_.resize(limit);
  DWORD got = 0;
  bool ok = device_->ReadNow(ahead_.data() + before, static_cast<DWORD>(limit - before), &got);
  ahead_.resize(before + (ok ? got : 0));
  return std::string_view(ahead_).substr(before);
}

bool Port::Read(void* buffer, DWORD size, DWORD* read) {
  PushPending();
  DWORD n = TakeAhead(buffer, size);
  if (n == 0) {
    // With nothing read ahead, the device's timed read runs in full; readFoundNothing_ tells Idle
    // that the caller came up empty.
    bool ok = device_->Read(buffer, size, read);
    readFoundNothing_ = ok && *read == 0 && size > 0;
    return ok;
  }
  readFoundNothing_ = false;
  *read = n;
  if (n == size) return true;
  // Bytes read ahead were found, so the rest is only topped up with what the device has at once,
  // without waiting.
  DWORD more = 0;
  if (!device_->ReadNow(static_cast<char*>(buffer) + n, size - n, &more)) return false;
  *read += more;
  return true;
}

bool Port::ReadAvailable(void* buffer, DWORD size, DWORD* read) {
  *read = 0;
  if (AheadSize() == 0 && size > 0) {
    DWORD limit = rxSize_ ? rxSize_ : kDefaultReadBlock;
    // Large reads go straight into the caller's buffer.
    if (size >= limit) {
      bool ok = device_->ReadNow(buffer, size, read);
      readFoundNothing_ = ok && *read == 0;
      return ok;
    }
    // Smaller reads fill the input queue first, so bytes beyond the caller's size stay for the
    // next call.
    PullInput();
  }
  *read = TakeAhead(buffer, size);
  readFoundNothing_ = *read == 0 && size > 0;
  return true;
}

// Holds only with DSR output flow on; a failed modem status query counts as not held.
bool Port::DsrHeld() {
  if (!dsrOutFlow_) return false;
  DWORD modem = 0;
  return device_->GetModemStatus(&modem) && !(modem & kModemDsr);
}

bool Port::PushPending() {
  // With DSR held or nothing queued this succeeds at once, leaving the queue as it is.
  if (pending_.empty() || DsrHeld()) return true;
  DWORD written = 0;
  bool ok = device_->WriteNow(pending_.data(), static_cast<DWORD>(pending_.size()), &written);
  pending_.erase(0, written);
  return ok;
}

bool Port::Write(const void* data, DWORD size, DWORD* written) {
  *written = 0;
  // Queued bytes go first with the timed write so the order holds; if they fail, the new data is
  // not tried and *written stays 0.
  if (!pending_.empty()) {
    DWORD done = 0;
    bool ok = device_->Write(pending_.data(), static_cast<DWORD>(pending_.size()), &done);
    pending_.erase(0, done);
    if (!ok) return false;
  }
  if (size > 0) wroteSinceEmpty_ = true;
  return device_->Write(data, size, written);
}

bool Port::WriteQueued(const void* data, DWORD size, DWORD* accepted) {
  *accepted = 0;
  if (!PushPending()) return false;
  DWORD n = size;
  // Room is the planned size less all bytes waiting: txSize_ 100 with 70 waiting and size 50
  // accepts 30; with 100 or more waiting none is accepted and the call still succeeds.
  if (txSize_ != 0) {
    DWORD waiting = OutputWaiting();
    n = std::min(size, waiting < txSize_ ? txSize_ - waiting : 0);
  }
  if (n == 0) return true;
  const char* bytes = static_cast<const char*>(data);
  DWORD written = 0;
  // The device is tried directly only when nothing is queued and DSR allows, so new bytes never
  // pass older ones; whatever it did not take is queued.
  if (pending_.empty() && !DsrHeld()) {
    if (!device_->WriteNow(bytes, n, &written)) return false;
  }
  pending_.append(bytes + written, n - written);
  *accepted = n;
  wroteSinceEmpty_ = true;
  return true;
}

// Bypasses pending_, so the byte goes ahead of queued output; a device that takes less than the
// one byte counts as a device failure.
bool Port::TransmitChar(char c) {
  DWORD written = 0;
  if (!device_->WriteNow(&c, 1, &written)) return false;
  if (written != 1) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  wroteSinceEmpty_ = true;
  return true;
}

bool Port::ClearErrors(DWORD* errors, LineStatus* status) {
  PushPending();
  DWORD found = 0;
  if (!device_->ClearErrors(&found, status)) return false;
  // Errors WaitEvent saw, and cleared on the device, are reported here once, merged with those
  // found now.
  if (errors) *errors = found | keptErrors_;
  keptErrors_ = 0;
  if (status) {
    status->inQueue += AheadSize();
    status->outQueue += static_cast<DWORD>(pending_.size());
    // Queued output stopped by DSR shows as a DSR hold even though the device reports none.
    if (!pending_.empty() && DsrHeld()) status->holds |= kHoldDsr;
  }
  return true;
}

// The port's own queues are emptied before the device's.
bool Port::Purge(bool input, bool output) {
  if (input) {
    ahead_.clear();
    aheadPos_ = 0;
  }
  if (output) pending_.clear();
  return device_->Purge(input, output);
}

bool Port::SetXon() { return device_->SetXon(); }
bool Port::SetBreak(bool on) { return device_->SetBreak(on); }
bool Port::SetDtr(bool on) { return device_->SetDtr(on); }
bool Port::SetRts(bool on) { return device_->SetRts(on); }
bool Port::GetModemStatus(DWORD* status) { return device_->GetModemStatus(status); }

DWORD Port::InputWaiting() const { return AheadSize() + device_->InputWaiting(); }
DWORD Port::OutputWaiting() const { return static_cast<DWORD>(pending_.size()) + device_->OutputWaiting(); }

// Restarts the watch: TX empty needs a write after this call, and the modem baseline is taken now
// so WaitEvent reports only later changes.
bool Port::SetEventMask(DWORD mask) {
  eventMask_ = mask;
  wroteSinceEmpty_ = false;
  lastModem_ = 0;
  device_->GetModemStatus(&lastModem_);
  return true;
}

bool Port::GetEventMask(DWORD* mask) const {
  *mask = eventMask_;
  return true;
}

bool Port::WaitEvent(DWORD* events, DWORD timeoutMs) {
  *events = 0;
  if (eventMask_ == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // -1 marks no deadline.
  long long deadline = timeoutMs == 0xFFFFFFFFu ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (!PushPending()) return false;
    DWORD seen = 0;
    std::string_view arrived = PullInput();
    if (!arrived.empty()) seen |= kEvRxChar;
    if (eventChar_ != 0 && arrived.find(eventChar_) != std::string_view::npos) seen |= kEvRxFlag;

    DWORD errors = 0;
    if (!device_->ClearErrors(&errors, nullptr)) return false;
    // The device clears its errors on this check, so they are kept for ClearErrors.
    keptErrors_ |= errors;
    if (errors & kErrBreak) seen |= kEvBreak;
    if (errors & (kErrFraming | kErrOverrun | kErrParity | kErrRxOverflow)) seen |= kEvErr;

    DWORD modem = 0;
    device_->GetModemStatus(&modem);
    // XOR gives the lines that changed since the last look; ring counts only when it came on: last
    // 0x40 and now 0 changes the bit but reports no ring.
    DWORD changed = modem ^ lastModem_;
    lastModem_ = modem;
    if (changed & kModemCts) seen |= kEvCts;
    if (changed & kModemDsr) seen |= kEvDsr;
    if (changed & kModemRlsd) seen |= kEvRlsd;
    if (changed & modem & kModemRing) seen |= kEvRing;

    if (wroteSinceEmpty_ && OutputWaiting() == 0) seen |= kEvTxEmpty;
    seen &= eventMask_;
    if (seen != 0) {
      // TX empty is reported once per burst of writes, until a later write sets the flag again.
      if (seen & kEvTxEmpty) wroteSinceEmpty_ = false;
      *events = seen;
      return true;
    }
    // Without a deadline each pass waits one poll interval; otherwise the time left, and 0 or less
    // ends the wait with 121.
    long long left = deadline < 0 ? kEventPollMs : deadline - NowMs();
    if (left <= 0) {
      SetLastError(kWriteTimeoutError);
      return false;
    }
    // Input readiness is waited for only while the queue has room, since PullInput reads nothing
    // when it is full.
    bool roomForInput = AheadSize() < (rxSize_ ? rxSize_ : kDefaultReadBlock);
    device_->WaitReady(roomForInput, !pending_.empty(), static_cast<DWORD>(std::min<long long>(left, kEventPollMs)));
  }
}

void Port::Idle(DWORD ms) {
  PushPending();
  // After a read that found nothing the caller waits for input, and input
  // that came since ends the wait at once. Otherwise input already waiting
  // is the caller's to read (it is not waited for again).
  const bool awaited = std::exchange(readFoundNothing_, false);
  const bool waitForInput = AheadSize() == 0 && (awaited || device_->InputWaiting() == 0);
  // Queued output is waited on only when there is some and DSR lets it go; the second push moves
  // on what the device can now take.
  device_->WaitReady(waitForInput, !pending_.empty() && !DsrHeld(), ms);
  PushPending();
}

}  // namespace tqv::serial
