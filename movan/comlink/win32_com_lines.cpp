// CWin32ComPort: the break, the DTR and RTS lines, the modem status, the
// line status word and the device's events.
#include "movan/comlink/comlink_codes.h"
#include "movan/comlink/win32_com_port.h"

namespace movan {

using tqv::serial::DtrControl;
using tqv::serial::RtsControl;

// Errors that ClearErrors reports are ORed into m_lineErrors, so they add up over calls until
// GetLineStatus clears them. m_modemStatus is simply replaced by the fresh modem bits.
int CWin32ComPort::UpdateStatus() {
  if (!m_device) return SetError(kComFailure);
  DWORD errors = 0;
  if (!m_device->ClearErrors(&errors, nullptr)) return StoreMappedError();
  m_lineErrors |= errors;
  DWORD modem = 0;
  if (!m_device->GetModemStatus(&modem)) return StoreMappedError();
  m_modemStatus = modem;
  return 0;
}

// A negative state only reports the stored state; 1 turns the break on and any other value turns
// it off. If the device is missing or refuses, the error is returned and m_breakState keeps its
// old value.
int CWin32ComPort::SetBreak(int state) {
  if (state < 0) return m_breakState;
  bool on = state == 1;
  if (!m_device || !m_device->SetBreak(on)) return SetError(kComBreakFailed);
  m_breakState = on ? 1 : 0;
  return m_breakState;
}

// DTR and RTS with 0 or 1 change the record and the stored state even without a device, and the
// device call's result is not checked. A break value goes through SetBreak, whose error is
// dropped. Any other id or value only reads, so an unknown id gives 2.
int CWin32ComPort::SetLines(int id, int value) {
  if ((id == kLineDtr || id == kLineRts) && (value == 0 || value == 1)) {
    bool on = value == 1;
    if (id == kLineDtr) {
      if (m_device) m_device->SetDtr(on);
      m_dcb.dtr = on ? DtrControl::kEnable : DtrControl::kDisable;
      m_dtrState = value;
    } else {
      if (m_device) m_device->SetRts(on);
      m_dcb.rts = on ? RtsControl::kEnable : RtsControl::kDisable;
      m_rtsState = value;
    }
  } else if (id == kLineBreak && value != -1) {
    SetBreak(value);
  }
  return LineState(id);
}

int CWin32ComPort::LineState(int id) const {
  auto bit = [](std::uint32_t flags, std::uint32_t mask) { return (flags & mask) ? 1 : 0; };
  switch (id) {
    case kLineDtr: return m_dtrState;
    case kLineRts: return m_rtsState;
    case kLineBreak: return m_breakState;
    case kLineCts: return bit(m_modemStatus, tqv::serial::kModemCts);
    case kLineDsr: return bit(m_modemStatus, tqv::serial::kModemDsr);
    case kLineRing: return bit(m_modemStatus, tqv::serial::kModemRing);
    case kLineCarrier: return bit(m_modemStatus, tqv::serial::kModemRlsd);
    case 17:
    case 18:
    case 19:
    case 20: return 0;
    case kLineOverrunSeen: return bit(m_lineErrors, tqv::serial::kErrOverrun);
    case kLineParitySeen: return bit(m_lineErrors, tqv::serial::kErrParity);
    case kLineFramingSeen: return bit(m_lineErrors, tqv::serial::kErrFraming);
    case kLineBreakSeen: return bit(m_lineErrors, tqv::serial::kErrBreak);
    case kLineOverflowSeen: return bit(m_lineErrors, tqv::serial::kErrRxOverflow);
    default: return 2;
  }
}

int CWin32ComPort::GetLineStatus(std::uint32_t* word) {
  // The word is built even when UpdateStatus fails, and that error is what gets returned at the
  // end.
  int e = UpdateStatus();
  // Four bytes of four 2-bit fields each, lowest field first.
  static constexpr int kFields[16] = {
      kLineDtr,    kLineRts,         kLineBreak,       kLineDsr,          //
      kLineCts,    kLineRing,        kLineCarrier,     20,                //
      19,          17,               18,               kLineBreakSeen,    //
      kLineParitySeen, kLineFramingSeen, kLineOverflowSeen, kLineOverrunSeen,
  };
  std::uint32_t w = 0;
  // Field i fills bits 2i and 2i+1: with only DTR and RTS at 1 the word is 0x5, and a raised CTS
  // (field 4) adds 0x100.
  for (int i = 0; i < 16; ++i) w |= static_cast<std::uint32_t>(LineState(kFields[i]) & 3) << (2 * i);
  *word = w;
  // Clearing here means each gathered error is reported once, and the modem fields read 0 until
  // UpdateStatus runs again.
  m_lineErrors = 0;
  m_modemStatus = 0;
  return e;
}

// Answers 1 or 0 and sets no error code; m_dcb takes the new character only after the device has
// accepted it.
int CWin32ComPort::SetEventChar(int c) {
  if (!m_device) return 0;
  tqv::serial::LineSettings s;
  if (!m_device->GetSettings(&s)) return 0;
  s.eventChar = static_cast<char>(c);
  if (!m_device->Configure(s)) return 0;
  m_dcb.eventChar = s.eventChar;
  return 1;
}

int CWin32ComPort::GetEventMask(std::uint32_t* mask) {
  DWORD m = 0;
  if (!m_device || !m_device->GetEventMask(&m)) return m_device ? StoreMappedError() : SetError(kComFailure);
  *mask = m;
  return 0;
}

int CWin32ComPort::SetEventMask(std::uint32_t mask) {
  if (!m_device || !m_device->SetEventMask(mask)) return m_device ? StoreMappedError() : SetError(kComFailure);
  return 0;
}

int CWin32ComPort::WaitEvent(std::uint32_t* mask) {
  DWORD events = 0;
  if (!m_device || !m_device->WaitEvent(&events, 0xFFFFFFFFu)) return m_device ? StoreMappedError() : SetError(kComFailure);
  *mask = events;
  return 0;
}

// Values 1 and 2 give the stored DTR and RTS states. Any other value is a mask tested on modem
// bits read now and not stored, so a missing device or a failed read gives 0.
int CWin32ComPort::ModemLine(int which) {
  if (which == 1) return m_dtrState;
  if (which == 2) return m_rtsState;
  DWORD modem = 0;
  if (m_device) m_device->GetModemStatus(&modem);
  return (modem & static_cast<DWORD>(which)) ? 1 : 0;
}

}  // namespace movan
