// The terminal back end: termios on a Linux tty device.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/serial/device.h"
#include "platform/serial/tty_rate.h"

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
    struct stat st;
    // Unix98 pseudo-terminal slaves have majors 136 to 143.
    pseudoTerminal_ = ::fstat(fd_, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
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

  bool Configure(const LineSettings& given) override {
    LineSettings s = given;
    // Two stop bits with 5 data bits are 1.5, as a UART gives them.
    if (s.dataBits == 5 && s.stopBits == StopBits::kTwo) s.stopBits = StopBits::kOneAndHalf;
    if (s.bitRate == 0 || s.dataBits < 5 || s.dataBits > 8 ||
        (s.stopBits == StopBits::kOneAndHalf && s.dataBits != 5)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    speed_t code = B38400;
    bool standardRate = RateToCode(s.bitRate, &code);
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
    if (::tcsetattr(fd_, TCSANOW, &t) != 0 && !TakenAsForced(t)) return Fail(errno);
    if (!standardRate && !SetTtyRate(fd_, s.bitRate)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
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

  bool GetTimeouts(Timeouts* timeouts) const override {
    *timeouts = timeouts_;
    return true;
  }

  bool ReadNow(void* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) {
        *read = static_cast<DWORD>(n);
        return true;
      }
      if (errno == EINTR) continue;
      // Nothing there; a pseudo-terminal whose other side is gone reads EIO.
      if (errno == EAGAIN || errno == EIO) return true;
      return Fail(errno);
    }
  }

  bool WriteNow(const void* data, DWORD size, DWORD* written) override {
    *written = 0;
    const auto* in = static_cast<const unsigned char*>(data);
    while (*written < size) {
      ssize_t n = ::write(fd_, in + *written, size - *written);
      if (n > 0) {
        *written += static_cast<DWORD>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return Fail(errno);
      break;
    }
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

  // Bytes a program handed to a pseudo-terminal are on the line already
  // (the far side's input), as bytes in a UART's transmitter are: a purge
  // of the output leaves them, and only the port's own queue is dropped.
  bool Purge(bool input, bool output) override {
    if (output && pseudoTerminal_) output = false;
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

  bool SetDtr(bool on) override { return SetModemLine(TIOCM_DTR, on) || NoModemLines(); }
  bool SetRts(bool on) override { return SetModemLine(TIOCM_RTS, on) || NoModemLines(); }

  bool GetModemStatus(DWORD* status) override {
    *status = 0;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return NoModemLines();
    if (lines & TIOCM_CTS) *status |= kModemCts;
    if (lines & TIOCM_DSR) *status |= kModemDsr;
    if (lines & TIOCM_RNG) *status |= kModemRing;
    if (lines & TIOCM_CAR) *status |= kModemRlsd;
    return true;
  }

  void WaitReady(bool input, bool output, DWORD ms) override {
    struct pollfd p{fd_, static_cast<short>((input ? POLLIN : 0) | (output ? POLLOUT : 0)), 0};
    if (p.events == 0) {
      struct timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
      ::nanosleep(&ts, nullptr);
      return;
    }
    ::poll(&p, 1, static_cast<int>(ms));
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
    DWORD rate = GetTtyRate(fd_);
    if (rate != 0) settings_.bitRate = rate;
    switch (t.c_cflag & CSIZE) {
      case CS5: settings_.dataBits = 5; break;
      case CS6: settings_.dataBits = 6; break;
      case CS7: settings_.dataBits = 7; break;
      default: settings_.dataBits = 8; break;
    }
    settings_.stopBits = !(t.c_cflag & CSTOPB)     ? StopBits::kOne
                         : settings_.dataBits == 5 ? StopBits::kOneAndHalf
                                                   : StopBits::kTwo;
    if (!(t.c_cflag & PARENB)) {
      settings_.parity = Parity::kNone;
    } else if (t.c_cflag & CMSPAR) {
      settings_.parity = (t.c_cflag & PARODD) ? Parity::kMark : Parity::kSpace;
    } else {
      settings_.parity = (t.c_cflag & PARODD) ? Parity::kOdd : Parity::kEven;
    }
    settings_.parityCheck = (t.c_iflag & INPCK) != 0;
  }

  // A pseudo-terminal forces 8 data bits and no parity bit. When nothing
  // else was to change (the line opened again with the settings it had),
  // the C library reports the request as refused: none of it was taken. The
  // line is then as asked all the same, but for what the terminal forces.
  bool TakenAsForced(const struct termios& asked) const {
    const int err = errno;
    struct termios now;
    bool same = pseudoTerminal_ && err == EINVAL && ::tcgetattr(fd_, &now) == 0;
    constexpr tcflag_t kForced = CSIZE | PARENB;
    same = same && now.c_iflag == asked.c_iflag && now.c_oflag == asked.c_oflag && now.c_lflag == asked.c_lflag &&
           (now.c_cflag & ~kForced) == (asked.c_cflag & ~kForced) &&
           std::memcmp(now.c_cc, asked.c_cc, sizeof now.c_cc) == 0 && ::cfgetospeed(&now) == ::cfgetospeed(&asked);
    errno = err;
    return same;
  }

  bool SetModemLine(int line, bool on) { return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0; }
  // A device without modem lines (a pseudo-terminal) refuses their calls:
  // that is no failure. Other refusals are.
  static bool NoModemLines() {
    if (errno == ENOTTY || errno == EINVAL) return true;
    return Fail(errno);
  }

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
  bool pseudoTerminal_ = false;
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
    // A terminal another program holds in exclusive mode is a port in use.
    if (errno == EBUSY) SetLastError(ERROR_ACCESS_DENIED);
    else Fail(errno);
    return nullptr;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  // The advisory lock keeps every other opener of the suite away, also one
  // running as root, which exclusive mode does not stop. Closing the
  // descriptor releases the lock; the destructor clears exclusive mode,
  // which would otherwise outlive us while another process (a test rig)
  // keeps the terminal open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);
  // A line opens with empty input, as a port's driver queues start: bytes
  // that came in for an earlier owner (a late reply after it closed the
  // line) would otherwise be read as answers to the new owner's requests.
  ::tcflush(fd, TCIFLUSH);
  return std::make_unique<TtyDevice>(fd);
}

}  // namespace tqv::serial
