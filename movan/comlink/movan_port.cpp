/*
 * Builds the upload program's port on the Win32 base; EnableLineControl edits only the settings
 * record, not the line.
 */
#include "movan/comlink/movan_port.h"

namespace movan {

CMovanPort::CMovanPort(int portIndex) : CWin32ComPort(portIndex, 4096, 2048, false), m_comNumber(portIndex + 1) {}

CMovanPort::~CMovanPort() = default;

void CMovanPort::EnableLineControl() {
  m_dcb.dtr = tqv::serial::DtrControl::kEnable;
  m_dcb.rts = tqv::serial::RtsControl::kEnable;
}

}  // namespace movan
