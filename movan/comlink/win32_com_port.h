#pragma once
// CWin32ComPort: a port that drives a serial device through the platform's
// serial facility (platform/serial), opened by its Windows name
// "\\.\COM<index + 1>" through the machine's port map, exclusively.
//
// Everything runs on the caller's thread: reads take what is waiting and
// never wait; writes accept at once what fits in the output queue (the
// device takes it on as the line allows). Line errors found by any call are
// gathered until GetLineStatus reads them. Slots 25 to 30 are this class's
// own; CMovanPort (movan_port.h) is the program's port.
#include <cstdint>
#include <memory>

#include "movan/comlink/com_port.h"
#include "platform/serial/serial.h"

namespace movan {

// Line identifiers of SetLines and the line status word.
inline constexpr int kLineDtr = 3;
inline constexpr int kLineRts = 4;
inline constexpr int kLineBreak = 7;
inline constexpr int kLineCts = 12;
inline constexpr int kLineDsr = 13;
inline constexpr int kLineRing = 14;
inline constexpr int kLineCarrier = 15;
inline constexpr int kLineOverrunSeen = 25;
inline constexpr int kLineParitySeen = 26;
inline constexpr int kLineFramingSeen = 27;
inline constexpr int kLineBreakSeen = 28;
inline constexpr int kLineOverflowSeen = 31;

// Flow-control kinds of SetFlowControl.
inline constexpr int kFlowNone = 0;
inline constexpr int kFlowXonXoff = 1;
inline constexpr int kFlowInDtr = 3;
inline constexpr int kFlowInRts = 4;
inline constexpr int kFlowInUnsupported = 13;
inline constexpr int kFlowOutCts = 12;
inline constexpr int kFlowOutDsr = 13;
inline constexpr int kFlowOutUnsupported = 15;

class CWin32ComPort : public CComPort {
 public:
  // Opens and configures the device unless doNotOpen is set; a failure
  // leaves the object with its error set (-838 when the port number is open
  // in this process, -801 when the device cannot be opened).
  CWin32ComPort(int portIndex, int inputSize, int outputSize, bool doNotOpen);
  ~CWin32ComPort() override;

  int Idle() override;
  int UpdateStatus() override;
  int ApplySettings() override;
  int Open() override;
  int Close() override;
  int QueueStatus(CComQueueStatus* status) override;
  int SetBufferSizes(int inputSize, int xoffLimit, int outputSize) override;
  int SetFlowControl(int inputKind, int outputKind) override;
  int GetFlowControl(int* inputKind, int* outputKind) override;
  int SetBreak(int state) override;
  int SetLines(int id, int value) override;
  int SetLineFormat(long baud, char parity, int dataBits, int stopBits) override;
  int GetLineFormat(long* baud, char* parity, int* dataBits, int* stopBits) override;
  int GetLineStatus(std::uint32_t* word) override;
  int WriteChar(int c) override;
  int WriteString(const char* text) override;
  int WriteBuffer(const char* data, int length) override;
  int SendPriority(int c) override;
  int ReadChar() override;
  int ReadBuffer(char* data, int length) override;
  int Purge(int direction, int count) override;
  int DumpSettings(CComDumpCallback callback) override;

  virtual int SetEventChar(int c);                 // 25: 1 when applied, else 0
  virtual int GetEventMask(std::uint32_t* mask);   // 26
  virtual int SetEventMask(std::uint32_t mask);    // 27
  virtual int WaitEvent(std::uint32_t* mask);      // 28
  virtual int ModemLine(int which);                // 29
  virtual int MapLastError();                      // 30

  // The device's settings record (what was last applied or is to be).
  const tqv::serial::LineSettings& Settings() const { return m_dcb; }

 protected:
  // The state of one line of the identifier table (0, 1; 2 unknown id).
  int LineState(int id) const;
  // Reads and clears the device's line errors into the gathered flags.
  void GatherErrors();
  // Stores and returns the mapped system error.
  int StoreMappedError() { return SetError(MapLastError()); }

  tqv::serial::LineSettings m_dcb;
  tqv::serial::Timeouts m_savedTimeouts;
  std::unique_ptr<tqv::serial::Port> m_device;
  int m_inputFlow = 0;
  int m_outputFlow = 0;
  int m_rtsState = 1;
  int m_dtrState = 1;
  std::int16_t m_breakState = 0;
  std::uint32_t m_lineErrors = 0;   // the system's CE_ bits, gathered
  std::uint32_t m_modemStatus = 0;  // MS_ bits of the last status read
  std::uint32_t m_eventMaskAtOpen = 0;
  std::uint16_t m_outputSize = 0;
  std::uint16_t m_inputSize = 0;
};

}  // namespace movan
