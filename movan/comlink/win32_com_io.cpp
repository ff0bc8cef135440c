// CWin32ComPort: reads, writes, purging, the queue status and the dump of
// the settings.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "movan/comlink/comlink_codes.h"
#include "movan/comlink/win32_com_port.h"

namespace movan {

// Adds the device's pending error bits to m_lineErrors, never clearing bits already kept there, so
// errors met during reads and writes wait for a later check.
void CWin32ComPort::GatherErrors() {
  DWORD errors = 0;
  if (m_device && m_device->ClearErrors(&errors, nullptr)) m_lineErrors |= errors;
}

int CWin32ComPort::Idle() {
  // Gives the processor away until the line has something to do, at most
  // a millisecond (a plain zero sleep would keep a waiting program busy).
  if (m_device) m_device->Idle(1);
  return 0;
}

// Reads and clears the device's error bits together with its queue counts, keeping the errors in
// m_lineErrors. Flag 1 means an XOFF was sent; flag 2 means sending is held by CTS, DSR or a
// received XOFF. A failed query stores the mapped error and leaves status unfilled.
int CWin32ComPort::QueueStatus(CComQueueStatus* status) {
  if (!m_device) return SetError(kComFailure);
  DWORD errors = 0;
  tqv::serial::LineStatus line;
  if (!m_device->ClearErrors(&errors, &line)) return StoreMappedError();
  m_lineErrors |= errors;
  status->inWaiting = static_cast<long>(line.inQueue);
  status->inSize = m_inputSize;
  status->outWaiting = static_cast<long>(line.outQueue);
  status->outSize = m_outputSize;
  status->flags = 0;
  if (line.holds & tqv::serial::kXoffSent) status->flags |= 1;
  if (line.holds & (tqv::serial::kHoldCts | tqv::serial::kHoldDsr | tqv::serial::kHoldXoff)) status->flags |= 2;
  return 0;
}

int CWin32ComPort::WriteChar(int c) {
  char byte = static_cast<char>(c);
  // Returns 0 when the byte was taken, else the error WriteBuffer stored: -805 for a full queue,
  // -801 with no device.
  return WriteBuffer(&byte, 1) == 1 ? 0 : m_error;
}

int CWin32ComPort::WriteString(const char* text) { return WriteBuffer(text, static_cast<int>(std::strlen(text))); }

// Offers no more than the output queue's free room. With a size of 2048 and 500 waiting, a
// 3000-byte write offers 1548, returns what the device took and stores -805.
int CWin32ComPort::WriteBuffer(const char* data, int length) {
  if (!m_device) {
    SetError(kComFailure);
    return 0;
  }
  GatherErrors();
  long waiting = static_cast<long>(m_device->OutputWaiting());
  long room = std::max(0L, static_cast<long>(m_outputSize) - waiting);
  DWORD offered = static_cast<DWORD>(std::min<long>(length, room));
  DWORD accepted = 0;
  // A failed device write counts as nothing accepted; its error bits are gathered for the
  // channel's check.
  if (offered > 0 && !m_device->WriteQueued(data, offered, &accepted)) {
    GatherErrors();
    accepted = 0;
  }
  if (static_cast<int>(accepted) < length) SetError(kComShortWrite);
  return static_cast<int>(accepted);
}

int CWin32ComPort::SendPriority(int c) {
  if (!m_device || !m_device->TransmitChar(static_cast<char>(c))) return SetError(kComFailure);
  return 0;
}

// An empty queue is no failure of the port: -802 is returned, not stored.
int CWin32ComPort::ReadChar() {
  char c = 0;
  // The byte comes back as 0..255, so 0xFF is never mistaken for a negative code.
  return ReadBuffer(&c, 1) == 1 ? static_cast<unsigned char>(c) : kComTimeout;
}

// Takes only what is already queued and never waits. A zero or negative length, or no device,
// returns 0 without storing an error.
int CWin32ComPort::ReadBuffer(char* data, int length) {
  if (!m_device || length <= 0) return 0;
  GatherErrors();
  DWORD got = 0;
  if (!m_device->ReadAvailable(data, static_cast<DWORD>(length), &got)) {
    StoreMappedError();
    return 0;
  }
  return static_cast<int>(got);
}

int CWin32ComPort::Purge(int direction, int count) {
  if (!m_device) return SetError(kComFailure);
  // Output purges, and any purge with count 0, clear the whole queue in the device. An input purge
  // with a count reads characters one by one instead.
  if (direction == 1 || count == 0) {
    if (!m_device->Purge(direction == 0, direction == 1)) return StoreMappedError();
    return 0;
  }
  int discarded = 0;
  // Discarding count characters stores -801. With 5 waiting and count 3, three go and two remain.
  // Fewer waiting than count empties the queue and returns 0.
  while (ReadChar() >= 0) {
    if (++discarded == count) return SetError(kComFailure);
  }
  return 0;
}

int CWin32ComPort::DumpSettings(CComDumpCallback callback) {
  CComQueueStatus q;
  // The queue status is read first for the last dump line; this also gathers the device's error
  // bits.
  QueueStatus(&q);
  const tqv::serial::LineSettings& d = m_dcb;
  char line[160];
  std::snprintf(line, sizeof line, "Port type: MS Win32  BaudRate: %-6u  ByteSize: %1d  Parity: %1d",
                static_cast<unsigned>(d.bitRate), d.dataBits, static_cast<int>(d.parity));
  callback(line);
  std::snprintf(line, sizeof line, "StopBits: %1d  fBinary: %1d  fRtsControl: %1d", static_cast<int>(d.stopBits),
                d.binary ? 1 : 0, static_cast<int>(d.rts));
  callback(line);
  std::snprintf(line, sizeof line,
                "Parity: %1d  OutCtsFlow: %1d  OutDsrFlow: %1d  DtrControl: %1d  OutX: %1d  InX: %1d",
                d.parityCheck ? 1 : 0, d.ctsOutFlow ? 1 : 0, d.dsrOutFlow ? 1 : 0, static_cast<int>(d.dtr),
                d.xonXoffOut ? 1 : 0, d.xonXoffIn ? 1 : 0);
  callback(line);
  std::snprintf(line, sizeof line, "Null: %1d  XonChar: %02x  XoffChar: %02x", d.discardNull ? 1 : 0,
                static_cast<unsigned char>(d.xonChar), static_cast<unsigned char>(d.xoffChar));
  callback(line);
  std::snprintf(line, sizeof line, "XonLim: %-5u XoffLim: %-5u EofChr: %02x  EvtChr: %02x",
                static_cast<unsigned>(d.xonLimit), static_cast<unsigned>(d.xoffLimit),
                static_cast<unsigned char>(d.eofChar), static_cast<unsigned char>(d.eventChar));
  callback(line);
  std::snprintf(line, sizeof line, "RX sz/ct: %5d/%-5d  TX sz/ct: %5d/%-5d  BLOCK SENT:%d  BLOCK RECEIVED:%d",
                static_cast<int>(q.inSize), static_cast<int>(q.inWaiting), static_cast<int>(q.outSize),
                static_cast<int>(q.outWaiting), q.flags & 1, (q.flags >> 1) & 1);
  callback(line);
  return 0;
}

}  // namespace movan
