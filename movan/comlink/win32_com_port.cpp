// CWin32ComPort: construction, opening and closing, and the settings record
// (buffer sizes, flow control, line format).
#include <cstdio>
#include <cstring>

#include "movan/comlink/comlink_codes.h"
#include "movan/comlink/win32_com_port.h"
#include "platform/base/win_errors.h"

namespace movan {

using tqv::serial::DtrControl;
using tqv::serial::Parity;
using tqv::serial::RtsControl;
using tqv::serial::StopBits;

// With doNotOpen nothing is opened and both sizes stay 0; otherwise they are cut to 16 bits. DTR
// and RTS are raised even when opening failed, because SetLines updates the record without a
// device. This also turns the record's RTS from disabled to enabled.
CWin32ComPort::CWin32ComPort(int portIndex, int inputSize, int outputSize, bool doNotOpen) : CComPort(portIndex) {
  if (doNotOpen) return;
  m_inputSize = static_cast<std::uint16_t>(inputSize);
  m_outputSize = static_cast<std::uint16_t>(outputSize);
  m_error = 0;
  ApplySettings();
  SetLines(kLineDtr, 1);
  SetLines(kLineRts, 1);
}

// Only the object that opened the device closes it.
CWin32ComPort::~CWin32ComPort() {
  if (HoldsOpenCount() && OpenCount(m_portIndex) == 1 && m_device) Close();
}

int CWin32ComPort::ApplySettings() {
  // A nonzero count means this port number is already open in the process. The count is taken only
  // after Open has worked.
  if (OpenCount(m_portIndex) != 0) return SetError(kComAlreadyOpen);
  if (int e = Open(); e != 0) return e;
  if (!TakeOpenCount()) return m_error;

  // Only Configure's result is checked below. The event mask found at open is kept in
  // m_eventMaskAtOpen and the device's mask is cleared.
  m_device->SetQueueSizes(m_inputSize, m_outputSize);
  DWORD mask = 0;
  m_device->GetEventMask(&mask);
  m_eventMaskAtOpen = mask;
  m_device->SetEventMask(0);

  m_device->GetSettings(&m_dcb);
  m_dcb.bitRate = 19200;
  m_dcb.dataBits = 8;
  m_dcb.parity = Parity::kNone;
  m_dcb.stopBits = StopBits::kOne;
  m_dcb.ctsOutFlow = false;
  m_dcb.dsrOutFlow = false;
  m_dcb.dtr = DtrControl::kEnable;
  m_dcb.rts = RtsControl::kDisable;
  m_dcb.binary = true;
  m_dcb.discardNull = false;
  m_dcb.eofChar = 0;
  m_dcb.eventChar = 0;
  m_dcb.xonChar = 0x11;
  m_dcb.xoffChar = 0x13;
  // The XON limit follows the input queue: 4096 bytes give 1024.
  m_dcb.xonLimit = static_cast<WORD>(m_inputSize / 4);
  m_dcb.xoffLimit = 128;

  // Reads return at once with what is there; writes never wait.
  m_device->GetTimeouts(&m_savedTimeouts);
  m_device->SetTimeouts(tqv::serial::Timeouts{0xFFFFFFFFu, 0, 0, 0, 0});
  if (!m_device->Configure(m_dcb)) return StoreMappedError();
  return 0;
}

int CWin32ComPort::Open() {
  char name[32];
  // Index 0 opens "\\.\COM1".
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", m_portIndex + 1);
  m_device = tqv::serial::Port::Open(name);
  if (!m_device) return StoreMappedError();
  return 0;
}

int CWin32ComPort::Close() {
  // Both queues are purged and DTR and RTS dropped before the device is released; the open count
  // is left alone.
  if (!m_device) return SetError(kComCloseFailed);
  m_device->Purge(true, true);
  m_device->SetDtr(false);
  m_device->SetRts(false);
  m_device.reset();
  return 0;
}

// A zero argument keeps the current value, but the XON limit is always recomputed from the input
// size, so 8192 gives 2048. The queues are purged around the resize, and the record is applied
// last.
int CWin32ComPort::SetBufferSizes(int inputSize, int xoffLimit, int outputSize) {
  if (!m_device) return SetError(kComFailure);
  m_device->Purge(true, true);
  if (inputSize != 0) m_inputSize = static_cast<std::uint16_t>(inputSize);
  if (outputSize != 0) m_outputSize = static_cast<std::uint16_t>(outputSize);
  m_dcb.xonLimit = static_cast<WORD>(m_inputSize / 4);
  if (xoffLimit != 0) m_dcb.xoffLimit = static_cast<WORD>(xoffLimit);
  if (!m_device->SetQueueSizes(m_inputSize, m_outputSize)) return StoreMappedError();
  m_device->Purge(true, true);
  if (!m_device->Configure(m_dcb)) return StoreMappedError();
  return 0;
}

int CWin32ComPort::SetFlowControl(int inputKind, int outputKind) {
  // Kinds are checked before the record changes, so that a refused call
  // leaves nothing behind for a later apply.
  if (inputKind == kFlowInUnsupported || outputKind == kFlowOutUnsupported) return SetError(kComNotSupported);
  // kFlowInUnsupported equals kFlowOutDsr, so 13 is refused as an input kind but accepted as an
  // output kind.
  if (inputKind != kFlowNone && inputKind != kFlowXonXoff && inputKind != kFlowInDtr && inputKind != kFlowInRts)
    return SetError(kComBadInputFlow);
  if (outputKind != kFlowNone && outputKind != kFlowXonXoff && outputKind != kFlowOutCts && outputKind != kFlowOutDsr)
    return SetError(kComBadOutputFlow);

  // Every handshake is reset first, so the new kinds replace the old ones instead of adding to
  // them; handshake DTR or RTS falls back to enabled.
  m_dcb.xonXoffIn = false;
  m_dcb.xonXoffOut = false;
  if (m_dcb.rts == RtsControl::kHandshake) m_dcb.rts = RtsControl::kEnable;
  if (m_dcb.dtr == DtrControl::kHandshake) m_dcb.dtr = DtrControl::kEnable;
  m_dcb.ctsOutFlow = false;
  m_dcb.dsrOutFlow = false;
  switch (inputKind) {
    case kFlowXonXoff: m_dcb.xonXoffIn = true; break;
    case kFlowInDtr: m_dcb.dtr = DtrControl::kHandshake; break;
    case kFlowInRts: m_dcb.rts = RtsControl::kHandshake; break;
    default: break;
  }
  switch (outputKind) {
    case kFlowXonXoff: m_dcb.xonXoffOut = true; break;
    case kFlowOutCts: m_dcb.ctsOutFlow = true; break;
    case kFlowOutDsr: m_dcb.dsrOutFlow = true; break;
    default: break;
  }
  if (!m_device || !m_device->Configure(m_dcb)) return m_device ? StoreMappedError() : SetError(kComFailure);
  // The stored kinds change only once the device has accepted the record.
  m_inputFlow = inputKind;
  m_outputFlow = outputKind;
  return 0;
}

int CWin32ComPort::GetFlowControl(int* inputKind, int* outputKind) {
  *inputKind = m_inputFlow;
  *outputKind = m_outputFlow;
  return 0;
}

int CWin32ComPort::SetLineFormat(long baud, char parity, int dataBits, int stopBits) {
  static const char kLetters[] = "NOEMS";
  // Zero is ruled out because strchr would find the string's terminator. The letter's place in
  // "NOEMS" is the Parity value, so 'E' gives 2, and lowercase letters are refused.
  const char* found = parity != 0 ? std::strchr(kLetters, parity) : nullptr;
  if (!found) return SetError(kComBadParity);
  // Everything is checked before the record changes: a refused format
  // applies nothing, now or with a later apply.
  if (dataBits < 4 || dataBits > 8) return SetError(kComBadDataBits);
  if (stopBits != 1 && stopBits != 2) return SetError(kComBadStopBits);
  if (!m_device) return SetError(kComFailure);
  tqv::serial::LineSettings before = m_dcb;
  m_dcb.bitRate = static_cast<DWORD>(baud);
  m_dcb.parity = static_cast<Parity>(found - kLetters);
  m_dcb.dataBits = static_cast<BYTE>(dataBits);
  // Five data bits always give one and a half stop bits, whatever stopBits says.
  m_dcb.stopBits = dataBits == 5 ? StopBits::kOneAndHalf : stopBits == 2 ? StopBits::kTwo : StopBits::kOne;
  if (!m_device->Configure(m_dcb)) {
    // The device refused (a rate or 4 data bits the terminal cannot take):
    // the record keeps what the device has.
    m_dcb = before;
    return StoreMappedError();
  }
  return 0;
}

// One and a half stop bits read back as 1, so 5 data bits set with stopBits 2 report 1.
int CWin32ComPort::GetLineFormat(long* baud, char* parity, int* dataBits, int* stopBits) {
  static const char kLetters[] = "NOEMS";
  *baud = static_cast<long>(m_dcb.bitRate);
  *parity = kLetters[static_cast<int>(m_dcb.parity) % 5];
  *dataBits = m_dcb.dataBits;
  *stopBits = m_dcb.stopBits == StopBits::kTwo ? 2 : 1;
  return 0;
}

int CWin32ComPort::MapLastError() {
  // The system's last error, read as an int, selects the code; any value not listed gives
  // kComFailure.
  switch (static_cast<int>(GetLastError())) {
    case -12: return kComBadBaudRate;
    case -11: return kComBadDataBits;
    case -10:
    case -3:
    case -1: return kComDeviceError;
    case -5: return kComBadOutputFlow;
    case -4: return kComNoMemory;
    case -2: return kComAlreadyOpen;
    default: return kComFailure;
  }
}

}  // namespace movan
