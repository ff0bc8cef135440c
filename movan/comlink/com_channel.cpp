/*
 * Wraps a CComPort with timed character reads and paced writes, calling the port's Idle while it
 * waits. The constructor sets up the line format and then the flow state, and the destructor
 * restores them in reverse order.
 */
#include "movan/comlink/com_channel.h"

#include "movan/comlink/com_flow_state.h"
#include "movan/comlink/com_line_format.h"
#include "movan/comlink/comlink_codes.h"
#include "platform/process/process.h"

namespace movan {

CComChannel::CComChannel(CComPort* port) : m_port(port) {
  // On a port already in error neither helper is made, so the destructor restores nothing.
  if (m_port->GetError() != 0) return;
  m_format = std::make_unique<CComLineFormat>();
  // Attach saves the port's format before Set applies 9600. The flow state is made afterwards, so
  // it saves the flow control before SetFlowControl(0, 0) clears it.
  m_format->Attach(this);
  m_format->Set(9600, 'N', 8, 1);
  m_flow = std::make_unique<CComFlowState>(this);
  m_port->SetFlowControl(0, 0);
}

CComChannel::~CComChannel() {
  if (m_flow) m_flow->Restore();
  if (m_format) m_format->Release();
}

int CComChannel::ReadChar(long ms) {
  int c = m_port->ReadChar();
  // A waiting character is returned at once; with ms of 0 or less, a missing character gives
  // kComTimeout without waiting.
  if (c >= 0 || ms <= 0) return c >= 0 ? c : kComTimeout;
  DWORD start = GetTickCount();
  for (;;) {
    if (int e = m_port->Idle(); e != 0) return e;
    c = m_port->ReadChar();
    if (c >= 0) return c;
    // The unsigned tick difference stays correct when the tick counter wraps.
    if (static_cast<long>(GetTickCount() - start) >= ms) return kComTimeout;
  }
}

int CComChannel::WriteChar(int c) {
  int result = m_port->WriteChar(c);
  if (m_pacing > 0) {
    DWORD start = GetTickCount();
    while (static_cast<long>(GetTickCount() - start) < m_pacing) {
      // An Idle error during the pacing wait replaces the write's result.
      if (int e = m_port->Idle(); e != 0) return e;
    }
  }
  return result;
}

int CComChannel::Reserved3() { return kComNotSupported; }

int CComChannel::PurgeInput(int count) { return m_port->Purge(0, count); }
int CComChannel::PurgeOutput() { return m_port->Purge(1, 0); }

int CComChannel::WriteBuffer(const char* data, int length) {
  if (!data) return 0;
  return m_port->WriteBuffer(data, length);
}

long CComChannel::InputWaiting() {
  CComQueueStatus status;
  m_port->QueueStatus(&status);
  return status.inWaiting;
}

int CComChannel::Idle() { return m_port->Idle(); }

int CComChannel::GetLineErrors(int* flags) {
  *flags = 0;
  if (int e = m_port->TakeError(); e != 0) return e;
  std::uint32_t word = 0;
  m_port->GetLineStatus(&word);
  *flags = LineErrorBits(word);
  return 0;
}

}  // namespace movan
