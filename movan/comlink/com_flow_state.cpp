/*
 * Keeps a port's flow control as found at construction, so Restore can put it back. It also keeps
 * a copy of the line status word, a row of 2-bit fields that SetRts and Refresh update and the
 * accessors read.
 */
#include "movan/comlink/com_flow_state.h"

#include "movan/comlink/com_channel.h"
#include "movan/comlink/win32_com_port.h"

namespace movan {
namespace {

// Field positions in the line status word.
constexpr int kFieldRts = 1;
constexpr int kFieldDsr = 3;
constexpr int kFieldCarrier = 6;

}  // namespace

CComFlowState::CComFlowState(CComChannel* channel) : m_port(channel->Port()) { ReadFromPort(); }
CComFlowState::CComFlowState(CComPort* port) : m_port(port) { ReadFromPort(); }

void CComFlowState::ReadFromPort() {
  m_port->GetLineStatus(&m_word);
  m_port->GetFlowControl(&m_savedInput, &m_savedOutput);
  // The saved and current kinds start equal.
  m_input = m_savedInput;
  m_output = m_savedOutput;
}

int CComFlowState::Restore() { return Set(m_savedInput, m_savedOutput); }

int CComFlowState::Set(int inputKind, int outputKind) {
  int e = m_port->SetFlowControl(inputKind, outputKind);
  // The current kinds change only when the port accepts the new ones.
  if (e == 0) {
    m_input = inputKind;
    m_output = outputKind;
  }
  return e;
}

int CComFlowState::SetRts(int value) {
  int state = m_port->SetLines(kLineRts, value);
  // Field 1 occupies bits 2-3: the mask ~(3 << 2) clears them, and the low two bits of SetLines'
  // result go there. The other fields keep their last-read values.
  m_word = (m_word & ~(3u << (2 * kFieldRts))) | (static_cast<std::uint32_t>(state & 3) << (2 * kFieldRts));
  return state;
}

int CComFlowState::Refresh() { return m_port->GetLineStatus(&m_word); }

int CComFlowState::Carrier() const { return LineStatusField(m_word, kFieldCarrier); }
int CComFlowState::Dsr() const { return LineStatusField(m_word, kFieldDsr); }

int CComFlowState::ErrorBits() const { return LineErrorBits(m_word); }

int LineErrorBits(std::uint32_t word) {
  int bits = 0;
  // Fields 12 to 15 and 11 map to parity, framing, overflow, overrun and break; any nonzero field
  // value sets its bit.
  if (LineStatusField(word, 12)) bits |= kLineErrParity;
  if (LineStatusField(word, 13)) bits |= kLineErrFraming;
  if (LineStatusField(word, 14)) bits |= kLineErrOverflow;
  if (LineStatusField(word, 15)) bits |= kLineErrOverrun;
  if (LineStatusField(word, 11)) bits |= kLineErrBreak;
  return bits;
}

}  // namespace movan
