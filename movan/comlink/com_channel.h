#pragma once
// CComChannel: characters over a port with time-outs and pacing, for the
// bus link and the file transfers. On a port without error it sets the
// line to 9600 baud, no parity, 8 data bits, 1 stop bit and no flow
// control, and its destruction restores the port's format and flow control
// as they were. Waits call the port's Idle between polls and are timed by
// the system tick count.
#include <memory>

#include "movan/comlink/com_port.h"

namespace movan {

class CComFlowState;
class CComLineFormat;

// Bits of GetLineErrors.
inline constexpr int kLineErrParity = 0x01;
inline constexpr int kLineErrFraming = 0x02;
inline constexpr int kLineErrOverflow = 0x04;
inline constexpr int kLineErrOverrun = 0x08;
inline constexpr int kLineErrBreak = 0x10;

class CComChannel {
 public:
  explicit CComChannel(CComPort* port);
  virtual ~CComChannel();  // slot 0
  CComChannel(const CComChannel&) = delete;
  CComChannel& operator=(const CComChannel&) = delete;

  // Slot 1: a waiting character (0-255) at once, else polls until ms
  // milliseconds have passed; -802 at the end, an Idle error as it is.
  // ReadChar(0) only polls.
  virtual int ReadChar(long ms);
  // Slot 2: the port's WriteChar, then the pacing wait.
  virtual int WriteChar(int c);
  virtual int Reserved3();  // slot 3: -803

  void SetPacing(long ms) { m_pacing = ms; }
  long Pacing() const { return m_pacing; }
  int PurgeInput(int count);
  int PurgeOutput();
  // Bytes accepted (0 when data is null).
  int WriteBuffer(const char* data, int length);
  long InputWaiting();
  int Idle();
  // The port's last error (taken) when there is one, with flags 0; else 0
  // and the line errors seen (kLineErr bits).
  int GetLineErrors(int* flags);

  CComPort* Port() const { return m_port; }
  CComFlowState* FlowState() const { return m_flow.get(); }
  CComLineFormat* LineFormat() const { return m_format.get(); }

 private:
  CComPort* m_port;
  long m_pacing = 0;
  std::unique_ptr<CComFlowState> m_flow;
  std::unique_ptr<CComLineFormat> m_format;
};

}  // namespace movan
