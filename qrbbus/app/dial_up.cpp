// Dial-up lines: a port whose name is a telephone number is dialled through
// the telephony layer, talks QRB over the call's data-modem handle once the
// call is connected, and hangs up when it is closed. The line callback runs
// on this thread, through its message loop; it only changes a port's state,
// handle and timer, which the next protocol step acts on.
#include <vector>

#include "platform/log/checked_format.h"
#include "qrbbus/app/engine.h"

namespace qrbbus {
namespace {

namespace tel = tqv::telephony;

constexpr int kDialTime = 60000;       // ms a dial may take
constexpr int kFailedDialPause = 1000;  // ms before a refused dial is closed
constexpr int kDropTime = 10000;       // ms a drop may take before the port is closed again
constexpr DWORD kApiLow = 0x00010004;
constexpr DWORD kApiHigh = 0x00020001;
constexpr DWORD kFirstCapsSize = 240;

// The engine whose ports the line callback serves (telephony is set up once
// per process).
QrbEngine* g_lineEngine = nullptr;

}  // namespace

bool QrbEngine::Dial(Port& port) {
  if (!lineApp_) {
    if (tel::lineInitialize(&lineApp_, &QrbEngine::LineCallback, "QRBBus", &lineDevices_) != 0) {
      Debug("TAPI Error: on lineInitializeEx.\r\n");
      lineApp_ = 0;
      return false;
    }
    g_lineEngine = this;
  }
  auto dialUp = std::make_unique<DialUp>();
  dialUp->port = &port;
  for (DWORD device = 0; device < lineDevices_; ++device) {
    DWORD version = 0;
    if (tel::lineNegotiateAPIVersion(lineApp_, device, kApiLow, kApiHigh, &version) != 0) {
      Debug("TAPI Error: on lineNegotiateAPIVersion.\r\n");
      continue;
    }
    std::vector<char> buffer(kFirstCapsSize);
    auto* caps = reinterpret_cast<tel::LINEDEVCAPS*>(buffer.data());
    caps->dwTotalSize = static_cast<DWORD>(buffer.size());
    LONG r = tel::lineGetDevCaps(lineApp_, device, version, caps);
    while (r == 0 && caps->dwNeededSize > caps->dwTotalSize) {
      buffer.resize(caps->dwNeededSize);
      caps = reinterpret_cast<tel::LINEDEVCAPS*>(buffer.data());
      caps->dwTotalSize = static_cast<DWORD>(buffer.size());
      r = tel::lineGetDevCaps(lineApp_, device, version, caps);
    }
    if (r != 0) {
      Debug("TAPI Error: on lineGetDevCaps.\r\n");
      continue;
    }
    if (!(caps->dwMediaModes & tel::LINEMEDIAMODE_DATAMODEM) || caps->dwMaxRate < port.bitRate) continue;
    tel::HLINE line = 0;
    if (tel::lineOpen(lineApp_, device, &line, version, reinterpret_cast<DWORD_PTR>(&port),
                      tel::LINECALLPRIVILEGE_OWNER, tel::LINEMEDIAMODE_DATAMODEM) != 0) {
      Debug("TAPI Error: on lineOpen.\r\n");
      continue;
    }
    if (tel::lineSetStatusMessages(line, tel::LINEDEVSTATE_ALL, 0) != 0) Debug("TAPI Error: on lineOpen.\r\n");
    if (caps->dwStringFormat == tel::LINESTRINGFORMAT_ASCII && caps->dwLineNameSize > 0)
      log_.Log<txt::kUsingLineDevice>(Display::kAlways,
                                      std::string(buffer.data() + caps->dwLineNameOffset,
                                                  caps->dwLineNameSize - 1));
    tel::LINECALLPARAMS params;
    params.dwBearerMode = tel::LINEBEARERMODE_VOICE;
    params.dwMinRate = port.bitRate;
    params.dwMaxRate = port.bitRate;
    params.dwMediaMode = tel::LINEMEDIAMODE_DATAMODEM;
    params.dwCallParamFlags = tel::LINECALLPARAMFLAGS_IDLE;
    params.dwAddressMode = tel::LINEADDRESSMODE_ADDRESSID;
    params.dwAddressID = 0;
    tel::HCALL call = 0;
    LONG request = tel::lineMakeCall(line, &call, port.name.c_str(), 0, &params);
    if (request >= 0) {
      dialUp->line = line;
      dialUp->call = call;
      dialUp->device = device;
      dialUp->requestId = request;
      dialUp->dialling = 1;
      port.line = nullptr;
      port.state = PortState::kConnecting;
      port.stateTimer = kDialTime;
      port.dialUp = std::move(dialUp);
      return true;
    }
    Debug("TAPI Error: on lineMakeCall.\r\n");
    tel::lineClose(line);
  }
  log_.Log<txt::kNoLineDevices>(Display::kAlways);
  return false;
}

void QrbEngine::EndTelephony() {
  if (!lineApp_) return;
  tel::lineShutdown(lineApp_);
  lineApp_ = 0;
  if (g_lineEngine == this) g_lineEngine = nullptr;
}

void QrbEngine::DeclareStationsLost(Port& port) {
  for (auto& station : port.stations) {
    if (station->state == kStationConnected) {
      ConnectionLost(*station);
    } else {
      // Its STATUS still changes: the line is going.
      station->statusChanged = 1;
      MarkTopicsChanged(*station);
    }
  }
}

void QrbEngine::HangUp(Port& port) {
  DialUp& d = *port.dialUp;
  if (d.modem) {
    d.modem->Close();
    d.modem = nullptr;
  }
  port.line = nullptr;
  if (d.call) {
    tel::LINECALLSTATUS status;
    LONG r = tel::lineGetCallStatus(d.call, &status);
    if (r == 0 && status.dwCallState != tel::LINECALLSTATE_IDLE) {
      LONG request = tel::lineDrop(d.call, nullptr, 0);
      if (request > 0) {
        d.requestId = request;
        d.dialling = 0;
        port.state = PortState::kDisconnecting;
        port.stateTimer = kDropTime;
        if (status.dwCallState != tel::LINECALLSTATE_DISCONNECTED)
          log_.Log<txt::kCallWillBeDropped>(Display::kAlways, port.name);
        d.call = 0;
        return;  // goes on when the port is closed again
      }
    }
    if (r == 0) log_.Log<txt::kCallDropped>(Display::kAlways, port.name);
    d.call = 0;
  }
  tel::lineClose(d.line);
  port.dialUp.reset();
  port.state = PortState::kClosed;
}

void QrbEngine::LineCallback(DWORD hDevice, DWORD msg, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR) {
  if (g_lineEngine) g_lineEngine->OnLineMessage(hDevice, msg, param1, param2);
}

void QrbEngine::OnLineMessage(DWORD hDevice, DWORD msg, DWORD_PTR param1, DWORD_PTR param2) {
  for (auto& p : ports_) {
    Port& port = *p;
    if (!port.dialUp) continue;
    DialUp& d = *port.dialUp;
    if (msg == tel::LINE_REPLY && d.requestId == static_cast<LONG>(param1)) {
      if (!d.dialling) {
        port.stateTimer = 0;  // the drop has finished
      } else if (static_cast<LONG>(param2) < 0) {
        port.state = PortState::kDisconnecting;
        port.stateTimer = kFailedDialPause;
      }
      return;
    }
    if (msg == tel::LINE_CALLSTATE && d.call != 0 && d.call == hDevice) {
      d.callState = static_cast<DWORD>(param1);
      CallState(port, d.callState);
      return;
    }
  }
}

void QrbEngine::CallState(Port& port, DWORD state) {
  DialUp& d = *port.dialUp;
  const std::string& n = port.name;
  switch (state) {
    case tel::LINECALLSTATE_OFFERING:
      log_.Log<txt::kCallOffered>(Display::kAlways, n);
      break;
    case tel::LINECALLSTATE_DIALTONE:
      log_.Log<txt::kDialtone>(Display::kAlways, n);
      break;
    case tel::LINECALLSTATE_DIALING:
      log_.Log<txt::kDialing>(Display::kAlways, n);
      break;
    case tel::LINECALLSTATE_BUSY:
      log_.Log<txt::kRemoteBusy>(Display::kAlways, n);
      break;
    case tel::LINECALLSTATE_CONNECTED:
      log_.Log<txt::kCallEstablished>(Display::kAlways, n);
      if (port.state == PortState::kConnecting) {
        tel::DataModem* modem = nullptr;
        if (tel::lineGetID(d.line, 0, d.call, tel::LINECALLSELECT_CALL, &modem, "comm/datamodem") == 0) {
          d.modem = modem;
          port.line = &modem->port();
        }
        if (!port.line || !ConfigureLine(port)) port.state = PortState::kDisconnecting;
      }
      port.stateTimer = 0;
      break;
    case tel::LINECALLSTATE_DISCONNECTED:
      log_.Log<txt::kRemoteDisconnected>(Display::kAlways, n);
      [[fallthrough]];
    case tel::LINECALLSTATE_IDLE:
      if (d.modem) {
        d.modem->Close();
        d.modem = nullptr;
      }
      port.line = nullptr;
      port.state = PortState::kDisconnecting;
      port.stateTimer = 0;
      break;
    default:
      break;
  }
}

}  // namespace qrbbus
