/*
 * Base of the serial ports. It keeps the port index, the last error, and a process-wide table of
 * open counts, one per index 0..255, which TakeOpenCount fills and the destructor empties so that
 * each index is held by one object at a time. Every slot operation here reports a library error
 * with this unit and its source line, except the two reserved slots, which return
 * kComNotSupported.
 */
#include "movan/comlink/com_port.h"

#include <array>

#include "movan/comlink/comlink_codes.h"
#include "movan/comlink/library_error.h"

namespace movan {
namespace {

// One counter per port index; indices outside the table cannot be opened.
std::array<std::uint16_t, 256>& OpenCounters() {
  // A function-local static, zero-initialized and shared by every CComPort.
  static std::array<std::uint16_t, 256> counters{};
  return counters;
}

// Only indices 0 to 255 fit the table; any other index can never be counted.
bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(OpenCounters().size()); }

}  // namespace

CComPort::CComPort(int portIndex) : m_portIndex(portIndex) {}

// Only the object that took the count gives it back: a second object on an
// open port number (which failed with -838) leaves the first one's count.
CComPort::~CComPort() {
  // The check for a count above zero keeps the unsigned count from wrapping below 0.
  if (m_holdsOpenCount && OpenCounters()[m_portIndex] > 0) --OpenCounters()[m_portIndex];
}

int CComPort::OpenCount(int portIndex) { return ValidIndex(portIndex) ? OpenCounters()[portIndex] : 0; }

bool CComPort::TakeOpenCount() {
  // An index outside the table stores kComFailure; a count already taken stores kComAlreadyOpen
  // and leaves the count as it is.
  if (!ValidIndex(m_portIndex)) {
    SetError(kComFailure);
    return false;
  }
  if (OpenCounters()[m_portIndex] != 0) {
    SetError(kComAlreadyOpen);
    return false;
  }
  ++OpenCounters()[m_portIndex];
  // The flag makes only this object give the count back at destruction.
  m_holdsOpenCount = true;
  return true;
}

int CComPort::SetError(int code) {
  // A zero code leaves an earlier error in place; only TakeError clears it.
  if (code != 0) m_error = code;
  return code;
}

int CComPort::TakeError() {
  int e = m_error;
  m_error = 0;
  return e;
}

// Each base operation calls LibraryError with kComlinkUnit and its own source line.
int CComPort::Idle() { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::UpdateStatus() { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::ApplySettings() { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::Open() { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::Close() { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::QueueStatus(CComQueueStatus*) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::SetBufferSizes(int, int, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::SetFlowControl(int, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::GetFlowControl(int*, int*) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::SetBreak(int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::SetLines(int, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::SetLineFormat(long, char, int, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::GetLineFormat(long*, char*, int*, int*) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::GetLineStatus(std::uint32_t*) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::WriteChar(int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::WriteString(const char*) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::WriteBuffer(const char*, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::SendPriority(int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::ReadChar() { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::ReadBuffer(char*, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::Purge(int, int) { LibraryError(kComlinkUnit, __LINE__); }
int CComPort::DumpSettings(CComDumpCallback) { LibraryError(kComlinkUnit, __LINE__); }
// The reserved slots return kComNotSupported instead of a library error.
int CComPort::Reserved23() { return kComNotSupported; }
int CComPort::Reserved24() { return kComNotSupported; }

}  // namespace movan
