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
// purging, the XON escape, the break, the DTR and RTS lines, the modem
// status, a priority character and event masks. Results are bool with
// GetLastError set to the Win32 number (2 no such port, 5 port in use, 6
// closed device, 31 device failure, 87 bad setting, 121 time-out).
//
// Queues: the port keeps the queue sizes a program plans with. Bytes read
// ahead of the program (ReadAvailable, WaitEvent) wait in the port's input
// queue; bytes the device cannot take at once (WriteQueued) wait in its
// output queue and go out on later calls (every call on the port moves
// them on, Idle waits for the device to take them). The counts of waiting
// bytes include both.
//
// Back ends: the terminal back end (termios on the device) and, for tests, a
// fake back end over the same device that reports injected line errors,
// hold flags and modem status, records the DTR, RTS and break states it was
// given, and has smaller driver queues (fake_line.h). Pseudo-terminals
// report no line errors, no hold flags and no modem lines.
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

// Any bit rate the terminal takes (standard rates and, through the
// terminal's free rate setting, others). 1.5 stop bits exist only with 5
// data bits, where two stop bits are 1.5 (as a UART has them); 4 data bits
// are refused (87): Linux terminals have no such setting. XON and XOFF
// limits are kept and read back; the driver throttles input by its own.
// DSR output flow control is the port's: it holds queued output while DSR
// is off.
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
  char errorChar = 0;
  char eofChar = 0;
  char eventChar = 0;  // its arrival is the event kEvRxFlag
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

// Modem status bits (the system's MS_ values).
inline constexpr DWORD kModemCts = 0x10;
inline constexpr DWORD kModemDsr = 0x20;
inline constexpr DWORD kModemRing = 0x40;
inline constexpr DWORD kModemRlsd = 0x80;

// Event bits of the event mask (the system's EV_ values).
inline constexpr DWORD kEvRxChar = 0x0001;   // bytes arrived
inline constexpr DWORD kEvRxFlag = 0x0002;   // the event character arrived
inline constexpr DWORD kEvTxEmpty = 0x0004;  // the last byte written went out
inline constexpr DWORD kEvCts = 0x0008;      // CTS changed
inline constexpr DWORD kEvDsr = 0x0010;      // DSR changed
inline constexpr DWORD kEvRlsd = 0x0020;     // carrier detect changed
inline constexpr DWORD kEvBreak = 0x0040;    // a break was received
inline constexpr DWORD kEvErr = 0x0080;      // framing, overrun or parity error
inline constexpr DWORD kEvRing = 0x0100;     // ring indicator came on

// GetLastError after a write or a wait whose time ran out (ERROR_SEM_TIMEOUT).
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
  bool GetTimeouts(Timeouts* timeouts) const;

  // Reads up to size bytes as the time-outs say; *read may be 0. Bytes read
  // ahead come first; a read that got some of them does not wait for more.
  bool Read(void* buffer, DWORD size, DWORD* read);
  // Up to size of the bytes waiting, at once, whatever the time-outs say
  // (the device is read in blocks of up to the input queue size).
  bool ReadAvailable(void* buffer, DWORD size, DWORD* read);
  // Writes the bytes, waiting at most as long as the write time-outs allow;
  // FALSE with 121 and *written short when the time ran out.
  bool Write(const void* data, DWORD size, DWORD* written);
  // Accepts at once as many bytes as the free room of the output queue
  // allows (the size given to SetQueueSizes less the bytes waiting; all
  // when no size was given); what the device cannot take yet waits in the
  // port. FALSE when the device fails.
  bool WriteQueued(const void* data, DWORD size, DWORD* accepted);
  // Sends one byte ahead of the bytes waiting in the port.
  bool TransmitChar(char c);
  // Takes the line errors seen since the last check (and clears them) and
  // the present status.
  bool ClearErrors(DWORD* errors, LineStatus* status);
  // Drops what waits in the port's queues and the driver's (on a
  // pseudo-terminal, output already handed to the far side stays: it is on
  // the line, as bytes in a UART's transmitter are).
  bool Purge(bool input, bool output);
  // Acts as if XON had been received (transmission resumes).
  bool SetXon();
  bool SetBreak(bool on);
  // Raise or lower the output lines at once (a device without modem lines
  // keeps the state: it reads back, and a fake back end records it).
  bool SetDtr(bool on);
  bool SetRts(bool on);
  // The input lines as kModem bits (0 on a device without modem lines).
  bool GetModemStatus(DWORD* status);
  // Bytes waiting in each direction, without touching the error state.
  DWORD InputWaiting() const;
  DWORD OutputWaiting() const;

  // The events WaitEvent looks for; changing it restarts the watch of the
  // modem lines and of the output. An empty mask makes WaitEvent fail (87).
  bool SetEventMask(DWORD mask);
  bool GetEventMask(DWORD* mask) const;
  // Waits until one of the events of the mask happens or timeoutMs pass
  // (0xFFFFFFFF: no limit; FALSE with 121 then). Input that arrives is read
  // into the input queue to be seen; line errors found are kept for the
  // next ClearErrors.
  bool WaitEvent(DWORD* events, DWORD timeoutMs);

  // Gives the processor away for at most ms: returns as soon as input
  // arrives (when none was waiting) or the device can take queued output,
  // which then moves on. Input that arrived after the last read found none
  // ends the first Idle after that read at once: it is what the caller
  // waits for, whether it came before or during the call.
  void Idle(DWORD ms);

 private:
  Port(std::string devicePath, std::unique_ptr<Device> device);
  // Hands queued output to the device as far as it takes it.
  bool PushPending();
  bool DsrHeld();
  // Reads what the device has into the input queue (up to its size);
  // returns the bytes added.
  std::string_view PullInput();
  DWORD AheadSize() const { return static_cast<DWORD>(ahead_.size() - aheadPos_); }
  DWORD TakeAhead(void* buffer, DWORD size);

  std::string devicePath_;
  std::unique_ptr<Device> device_;
  DWORD rxSize_ = 0;
  DWORD txSize_ = 0;
  bool dsrOutFlow_ = false;
  char eventChar_ = 0;
  std::string ahead_;  // input read ahead; ahead_[aheadPos_..] is waiting
  size_t aheadPos_ = 0;
  std::string pending_;  // output accepted, not yet taken by the device
  DWORD eventMask_ = 0;
  DWORD keptErrors_ = 0;  // seen by WaitEvent, reported by ClearErrors
  DWORD lastModem_ = 0;
  bool wroteSinceEmpty_ = false;
  bool readFoundNothing_ = false;  // the last read handed out no byte
};

}  // namespace tqv::serial
