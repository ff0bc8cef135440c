// The terminal back end: termios on a Linux tty device.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/serial/device.h"

namespace tqv::serial {
namespace {

struct RateCode {
  DWORD rate;
  speed_t code;
};

constexpr RateCode kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool RateToCode(DWORD rate, speed_t* code) {
  for (const auto& r : kRates) {
    if (r.rate == rate) {
      *code = r.code;
      return true;
    }
  }
  return false;
}

DWORD CodeToRate(speed_t code) {
  for (const auto& r : kRates) {
    if (r.code == code) return r.rate;
  }
  return 0;
}

long long MonotonicMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Fail(int err) {
  SetLastError(tqv::fs::Win32FromErrno(err));
  return false;
}

class TtyDevice final : public Device {
 public:
  explicit TtyDevice(int fd) : fd_(fd) {
    ReadPresentSettings();
    serial_icounter_struct counts{};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) == 0) {
      counts_ = counts;
      hasCounters_ = true;
    }
  }
  ~TtyDevice() override {
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }

  Properties GetProperties() const override { return Properties{}; }

  bool SetQueueSizes(DWORD rxSize, DWORD txSize) override {
    rxSize_ = rxSize;
    txSize_ = txSize;
    return true;
  }

  // The settings as last applied (some terminals, pseudo-terminals among
  // them, keep no data bits or parity of their own).
  bool GetSettings(LineSettings* s) const override {
    *s = settings_;
    return true;
  }

  bool Configure(const LineSettings& s) override {
    speed_t code;
    if (!RateToCode(s.bitRate, &code) || s.dataBits < 5 || s.dataBits > 8) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return Fail(errno);
    ::cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[s.dataBits - 5];
    // Linux has no 1.5 stop bits setting: the UART gives 1.5 for 5 data bits
    // when two are asked for.
    if (s.stopBits != StopBits::kOne) t.c_cflag |= CSTOPB;
    switch (s.parity) {
      case Parity::kNone: break;
      case Parity::kOdd: t.c_cflag |= PARENB | PARODD; break;
      case Parity::kEven: t.c_cflag |= PARENB; break;
      case Parity::kMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case Parity::kSpace: t.c_cflag |= PARENB | CMSPAR; break;
    }
    t.c_iflag &= ~(INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY);
    if (s.parityCheck) t.c_iflag |= INPCK;
    if (s.xonXoffOut) t.c_iflag |= IXON;
    if (s.xonXoffIn) t.c_iflag |= IXOFF;
    // CTS output flow control and RTS handshake are one setting on Linux.
    if (s.ctsOutFlow || s.rts == RtsControl::kHandshake) t.c_cflag |= CRTSCTS;
    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(errno);
    // Modem lines: a device without them (a pseudo-terminal) refuses, which
    // is not a failure of the settings.
    SetModemLine(TIOCM_DTR, s.dtr != DtrControl::kDisable);
    SetModemLine(TIOCM_RTS, s.rts != RtsControl::kDisable);
    if (s.rts == RtsControl::kToggle) {
      struct serial_rs485 rs485{};
      rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
      ::ioctl(fd_, TIOCSRS485, &rs485);  // only drivers that can toggle RTS take it
    }
    settings_ = s;
    return true;
  }

  bool SetTimeouts(const Timeouts& timeouts) override {
    timeouts_ = timeouts;
    return true;
  }

  bool Read(void* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    bool immediate = timeouts_.readInterval == 0xFFFFFFFFu && timeouts_.readTotalMultiplier == 0 &&
                     timeouts_.readTotalConstant == 0;
    long long total = static_cast<long long>(timeouts_.readTotalMultiplier) * size + timeouts_.readTotalConstant;
    long long deadline = MonotonicMs() + total;
    auto* out = static_cast<unsigned char*>(buffer);
    while (*read < size) {
      ssize_t n = ::read(fd_, out + *read, size - *read);
      if (n > 0) {
        *read += static_cast<DWORD>(n);
        if (timeouts_.readInterval == 0xFFFFFFFFu) break;
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // A pseudo-terminal whose other side is gone reads EIO: no data.
        if (errno == EIO) return true;
        return Fail(errno);
      }
      if (immediate) break;
      long long left = total == 0 ? -1 : deadline - MonotonicMs();
      if (total != 0 && left <= 0) break;
      struct pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, total == 0 ? -1 : static_cast<int>(left));
    }
    return true;
  }

  bool Write(const void* data, DWORD size, DWORD* written) override {
    *written = 0;
    long long total = static_cast<long long>(timeouts_.writeTotalMultiplier) * size + timeouts_.writeTotalConstant;
    long long deadline = MonotonicMs() + total;
    const auto* in = static_cast<const unsigned char*>(data);
    while (*written < size) {
      ssize_t n = ::write(fd_, in + *written, size - *written);
      if (n > 0) {
        *written += static_cast<DWORD>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return Fail(errno);
      long long left = deadline - MonotonicMs();
      if (total != 0 && left <= 0) {
        SetLastError(kWriteTimeoutError);
        return false;
      }
      struct pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, total == 0 ? -1 : static_cast<int>(left));
    }
    return true;
  }

  bool ClearErrors(DWORD* errors, LineStatus* status) override {
    if (errors) *errors = TakeErrors();
    if (status) {
      status->holds = Holds();
      status->inQueue = InputWaiting();
      status->outQueue = OutputWaiting();
    }
    return true;
  }

  bool Purge(bool input, bool output) override {
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if (!input && !output) return true;
    if (::tcflush(fd_, which) != 0) return Fail(errno);
    return true;
  }

  bool SetXon() override {
    if (::tcflow(fd_, TCOON) != 0) return Fail(errno);
    return true;
  }

  bool SetBreak(bool on) override {
    if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) return Fail(errno);
    return true;
  }

  DWORD InputWaiting() const override {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? static_cast<DWORD>(n) : 0;
  }

  DWORD OutputWaiting() const override {
    int n = 0;
    return ::ioctl(fd_, TIOCOUTQ, &n) == 0 && n > 0 ? static_cast<DWORD>(n) : 0;
  }

 private:
  // The device's present line format, as the first settings read back.
  void ReadPresentSettings() {
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return;
    DWORD rate = CodeToRate(::cfgetospeed(&t));
    if (rate != 0) settings_.bitRate = rate;
    switch (t.c_cflag & CSIZE) {
      case CS5: settings_.dataBits = 5; break;
      case CS6: settings_.dataBits = 6; break;
      case CS7: settings_.dataBits = 7; break;
      default: settings_.dataBits = 8; break;
    }
    settings_.stopBits = (t.c_cflag & CSTOPB) ? StopBits::kTwo : StopBits::kOne;
    if (!(t.c_cflag & PARENB)) {
      settings_.parity = Parity::kNone;
    } else if (t.c_cflag & CMSPAR) {
      settings_.parity = (t.c_cflag & PARODD) ? Parity::kMark : Parity::kSpace;
    } else {
      settings_.parity = (t.c_cflag & PARODD) ? Parity::kOdd : Parity::kEven;
    }
    settings_.parityCheck = (t.c_iflag & INPCK) != 0;
  }

  void SetModemLine(int line, bool on) { ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line); }

  // Error counters of drivers that keep them (serial UARTs), as the bits of
  // the errors that happened since the last check.
  DWORD TakeErrors() {
    if (!hasCounters_) return 0;
    serial_icounter_struct now{};
    if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
    DWORD bits = 0;
    if (now.buf_overrun != counts_.buf_overrun) bits |= kErrRxOverflow;
    if (now.overrun != counts_.overrun) bits |= kErrOverrun;
    if (now.parity != counts_.parity) bits |= kErrParity;
    if (now.frame != counts_.frame) bits |= kErrFraming;
    if (now.brk != counts_.brk) bits |= kErrBreak;
    counts_ = now;
    return bits;
  }

  // CTS hold: hardware flow control on and CTS low.
  DWORD Holds() const {
    if (!(settings_.ctsOutFlow || settings_.rts == RtsControl::kHandshake)) return 0;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return 0;
    return (lines & TIOCM_CTS) ? 0 : kHoldCts;
  }

  int fd_;
  LineSettings settings_;
  Timeouts timeouts_;
  DWORD rxSize_ = 0;
  DWORD txSize_ = 0;
  bool hasCounters_ = false;
  serial_icounter_struct counts_{};
};

}  // namespace

std::unique_ptr<Device> OpenTtyDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return nullptr;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);
  return std::make_unique<TtyDevice>(fd);
}

}  // namespace tqv::serial
