/*
 * Holds a current line format and the one saved from the port at Attach; Set and Release change
 * the current format and apply it to the port.
 */
#include "movan/comlink/com_line_format.h"

#include "movan/comlink/com_channel.h"
#include "movan/comlink/comlink_codes.h"

namespace movan {

CComLineFormat::CComLineFormat() = default;

int CComLineFormat::Attach(CComChannel* channel) { return Attach(channel->Port()); }

int CComLineFormat::Attach(CComPort* port) {
  m_port = port;
  // The port's format is saved before anything is applied, so Release returns to the format the
  // port had at Attach.
  m_port->GetLineFormat(&m_savedBaud, &m_savedParity, &m_savedDataBits, &m_savedStopBits);
  return Apply();
}

int CComLineFormat::Set(long baud, char parity, int dataBits, int stopBits) {
  m_baud = baud;
  m_parity = parity;
  m_dataBits = dataBits;
  m_stopBits = stopBits;
  return Apply();
}

int CComLineFormat::Apply() {
  // Any refusal by the port is returned as kComFailure rather than the port's own code.
  if (!m_port || m_port->SetLineFormat(m_baud, m_parity, m_dataBits, m_stopBits) != 0) return kComFailure;
  return 0;
}

int CComLineFormat::Release() {
  m_baud = m_savedBaud;
  m_parity = m_savedParity;
  m_dataBits = m_savedDataBits;
  m_stopBits = m_savedStopBits;
  return Apply();
}

}  // namespace movan
