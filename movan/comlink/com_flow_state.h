#pragma once
// CComFlowState: the flow control of a port as it was when the holder was
// made (restored by Restore) and as it is, and the port's line status word
// (CWin32ComPort::GetLineStatus) as last read.
#include <cstdint>

namespace movan {

class CComChannel;
class CComPort;

class CComFlowState {
 public:
  explicit CComFlowState(CComChannel* channel);
  explicit CComFlowState(CComPort* port);

  // Applies the saved kinds.
  int Restore();
  // Applies new kinds.
  int Set(int inputKind, int outputKind);
  // Raises (1) or lowers (0) RTS and keeps the line's state in the word.
  int SetRts(int value);
  // Reads the line status word again.
  int Refresh();

  std::uint32_t Word() const { return m_word; }
  int Carrier() const;
  int Dsr() const;
  // The error fields of the word as kLineErr bits (com_channel.h).
  int ErrorBits() const;

 private:
  void ReadFromPort();

  CComPort* m_port;
  int m_savedInput = 0;
  int m_savedOutput = 0;
  int m_input = 0;
  int m_output = 0;
  std::uint32_t m_word = 0;
};

// The 2-bit field of a line status word at field position index (0-15).
inline int LineStatusField(std::uint32_t word, int index) { return static_cast<int>((word >> (2 * index)) & 3); }
// The error fields of a line status word as kLineErr bits (com_channel.h).
int LineErrorBits(std::uint32_t word);

}  // namespace movan
