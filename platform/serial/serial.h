#pragma once
// Serial lines: the one serial facility of the suite. A line is opened by its
// Windows name ("COM3" or "\\.\COM3"), which the machine's port map resolves
// to a Linux device (port_map.h), or by a native device path ("/dev/ttyS0",
// "/dev/pts/3"). Opening is exclusive: the terminal is put in exclusive mode
// and an advisory lock (flock) keeps a second opener of this suite away, so
// a line has one owner at a time.
//
// The calls mirror what the suite's programs do with a communication device:
// properties (queue limits, what may be set), line settings (the device
// control block), time-outs, reads, writes, the error and status check,
// purging, the XON escape and the break. Results are bool with GetLastError
// set to the Win32 number (2 no such port, 5 port in use, 6 closed device,
// 31 device failure, 87 bad setting, 121 write time-out).
//
// Back ends: the terminal back end (termios on the device) and, for tests, a
// fake back end over the same device that reports injected line errors and
// hold flags and smaller driver queues (fake_line.h). Pseudo-terminals
// report no line errors and no hold flags.
//
// A Port is used by one thread at a time.
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace tqv::serial {

// Values as the device control block numbers them.
enum class Parity : BYTE { kNone = 0, kOdd = 1, kEven = 2, kMark = 3, kSpace = 4 };
enum class StopBits : BYTE { kOne = 0, kOneAndHalf = 1, kTwo = 2 };
enum class RtsControl : BYTE { kDisable = 0, kEnable = 1, kHandshake = 2, kToggle = 3 };
enum class DtrControl : BYTE { kDisable = 0, kEnable = 1, kHandshake = 2 };

struct LineSettings {
  DWORD bitRate = 9600;
  BYTE dataBits = 8;  // 5 to 8
  StopBits stopBits = StopBits::kOne;
  Parity parity = Parity::kNone;
  bool parityCheck = false;  // received parity errors are reported
  bool binary = true;
  bool discardNull = false;
  bool abortOnError = false;
  RtsControl rts = RtsControl::kEnable;
  DtrControl dtr = DtrControl::kEnable;
  bool ctsOutFlow = false;
  bool dsrOutFlow = false;
  bool dsrSensitivity = false;
  bool txContinueOnXoff = true;
  bool xonXoffOut = false;
  bool xonXoffIn = false;
  WORD xonLimit = 0;
  WORD xoffLimit = 0;
  char xonChar = 0x11;
  char xoffChar = 0x13;
};

// What the driver lets a program set, and its queue limits (0: none known).
struct Properties {
  DWORD maxTxQueue = 0;
  DWORD maxRxQueue = 0;
  bool settableBitRate = true;
  bool settableDataBits = true;
  bool settableStopBits = true;
  bool settableParity = true;
  bool parityCheck = true;
  bool handshaking = true;
  bool rtsCts = true;
  bool dtrDsr = true;
  bool xonXoff = true;
  bool specialChars = true;
};

// Time-outs in milliseconds, as the communication time-out record has them.
// readInterval 0xFFFFFFFF with both read totals 0 makes a read return at once
// with what is waiting. A write may take writeTotalMultiplier per byte plus
// writeTotalConstant; 0 for both waits without limit.
struct Timeouts {
  DWORD readInterval = 0xFFFFFFFFu;
  DWORD readTotalMultiplier = 0;
  DWORD readTotalConstant = 0;
  DWORD writeTotalMultiplier = 0;
  DWORD writeTotalConstant = 0;
};

// Line error bits of the error check (the system's CE_ values).
inline constexpr DWORD kErrRxOverflow = 0x0001;
inline constexpr DWORD kErrOverrun = 0x0002;
inline constexpr DWORD kErrParity = 0x0004;
inline constexpr DWORD kErrFraming = 0x0008;
inline constexpr DWORD kErrBreak = 0x0010;
inline constexpr DWORD kErrTxFull = 0x0100;

// Hold flags of the line status, in the order of the status record.
inline constexpr DWORD kHoldCts = 0x01;
inline constexpr DWORD kHoldDsr = 0x02;
inline constexpr DWORD kHoldRlsd = 0x04;
inline constexpr DWORD kHoldXoff = 0x08;
inline constexpr DWORD kXoffSent = 0x10;
inline constexpr DWORD kEofReceived = 0x20;
inline constexpr DWORD kTransmitHolds = kHoldCts | kHoldDsr | kHoldRlsd | kHoldXoff;

struct LineStatus {
  DWORD holds = 0;
  DWORD inQueue = 0;   // bytes received and not yet read
  DWORD outQueue = 0;  // bytes written and not yet sent
};

// GetLastError after a write whose time ran out (ERROR_SEM_TIMEOUT).
inline constexpr DWORD kWriteTimeoutError = 121;

class Device;

class Port {
 public:
  // Opens a line by port name or device path; null with GetLastError set
  // (2 no such port or device, 5 in use, 1 not a terminal).
  static std::unique_ptr<Port> Open(std::string_view name);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // The Linux device behind the line.
  const std::string& devicePath() const { return devicePath_; }

  Properties GetProperties() const;
  // Queue sizes the caller plans with; kept and reported back, the driver's
  // own buffers stay as they are.
  bool SetQueueSizes(DWORD rxSize, DWORD txSize);
  bool GetSettings(LineSettings* settings) const;
  // Applies the settings; 87 for a bit rate or data bit count the terminal
  // cannot take. Modem lines a device does not have (pseudo-terminals) are
  // passed over.
  bool Configure(const LineSettings& settings);
  bool SetTimeouts(const Timeouts& timeouts);

  // Reads up to size bytes as the time-outs say; *read may be 0.
  bool Read(void* buffer, DWORD size, DWORD* read);
  // Writes the bytes, waiting at most as long as the write time-outs allow;
  // FALSE with 121 and *written short when the time ran out.
  bool Write(const void* data, DWORD size, DWORD* written);
  // Takes the line errors seen since the last check (and clears them) and
  // the present status.
  bool ClearErrors(DWORD* errors, LineStatus* status);
  bool Purge(bool input, bool output);
  // Acts as if XON had been received (transmission resumes).
  bool SetXon();
  bool SetBreak(bool on);
  // Bytes waiting in each direction, without touching the error state.
  DWORD InputWaiting() const;
  DWORD OutputWaiting() const;

 private:
  Port(std::string devicePath, std::unique_ptr<Device> device);

  std::string devicePath_;
  std::unique_ptr<Device> device_;
};

}  // namespace tqv::serial
