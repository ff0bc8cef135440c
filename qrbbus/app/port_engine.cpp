// Ports: creation and opening of a line, the state machine of the protocol
// step, writing, receiving, the error and hold-flag check, closing.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"
#include "qrbbus/app/engine.h"
#include "qrbbus/app/interface_settings.h"
#include "qrbbus/app/qrb_format.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;
namespace serial = tqv::serial;

constexpr int kErrorPause = 200;       // ms a port rests after a line error
constexpr int kBroadcastPause = 50;    // ms a port waits after a time broadcast
constexpr DWORD kBadHandle = 0x8000;   // the error check itself failed
constexpr size_t kSendTraceWidth = 132;
constexpr size_t kReceiveTraceWidth = 127;

}  // namespace

const char* PortStateName(PortState state) {
  switch (state) {
    case PortState::kClosed: return "Closed";
    case PortState::kConnecting: return "Connecting";
    case PortState::kReady: return "Ready";
    case PortState::kBusy: return "Busy";
    case PortState::kWaiting: return "Waiting";
    case PortState::kError: return "Error";
    case PortState::kDisconnecting: return "Disconnecting";
  }
  return "!?";
}

QrbEngine::QrbEngine(QrbToolkit& toolkit, QrbLog& log, BusConfig& config, QrbClock& clock)
    : toolkit_(toolkit), log_(log), config_(config), clock_(clock) {
  scan_.text.reserve(kReceiveBufferSize);
  log_.SetClock([this] { return clock_.Now(); });
}

QrbEngine::~QrbEngine() {
  FreeAllPorts(0);
  EndTelephony();
  log_.SetClock(nullptr);
}

Port* QrbEngine::CreatePort(std::string_view name, const InterfaceSettings* settings) {
  InterfaceSettings s;
  if (settings) s = *settings;
  else config_.ReadInterface(name, s);

  auto port = std::make_unique<Port>();
  port->name = std::string(name.substr(0, 39));
  port->bitRate = s.bitRate;
  port->dataBits = s.dataBits;
  port->stopBits = s.stopBits;
  port->parity = s.parity;
  port->rtsMode = s.rtsMode;
  port->checksum = s.checksum;
  port->replyTimeout = s.replyTimeout;
  port->tries = static_cast<WORD>(s.retries + 1);
  // No broadcast at all is a flag of its own: a countdown in milliseconds
  // passes through every value, so no value of it can mean "never".
  if (s.timeSyncRate != 0) {
    port->periodicSync = true;
    port->timeSyncRate = static_cast<DWORD>(s.timeSyncRate);
  } else if (s.syncOnTimechange == 0) {
    port->broadcastNever = true;
  }
  port->syncOnTimechange = s.syncOnTimechange;
  port->timeSyncCountdown = 0;
  port->lastTick = clock_.Now();
  port->broadcastCounter = 9;
  port->eventUpdateRate = s.eventUpdateRate;
  port->alwaysReadEvents = s.alwaysReadEvents;
  port->eventFileName = s.eventFile;
  port->eventFileInUse = s.eventFile.empty() ? 0 : 1;

  if (!(IsComName(port->name) ? OpenSerial(*port) : Dial(*port))) return nullptr;
  ports_.push_front(std::move(port));
  return ports_.front().get();
}

bool QrbEngine::OpenSerial(Port& port) {
  port.serialLine = serial::Port::Open("\\\\.\\" + port.name);
  port.line = port.serialLine.get();
  if (!port.line) {
    log_.Log<txt::kCannotConnectPort>(Display::kAlways, port.name);
    return false;
  }
  if (ConfigureLine(port)) return true;
  port.line = nullptr;
  port.serialLine.reset();
  return false;
}

bool QrbEngine::ConfigureLine(Port& port) {
  serial::Properties props = port.line->GetProperties();
  if (props.maxRxQueue != 0 && props.maxRxQueue < port.rxQueueSize) port.rxQueueSize = static_cast<WORD>(props.maxRxQueue);
  if (props.maxTxQueue != 0 && props.maxTxQueue < port.txQueueSize) port.txQueueSize = static_cast<WORD>(props.maxTxQueue);
  port.line->SetQueueSizes(port.rxQueueSize, port.txQueueSize);

  serial::LineSettings d;
  port.line->GetSettings(&d);
  d.binary = true;
  d.discardNull = false;
  d.abortOnError = true;
  if (props.settableBitRate) d.bitRate = port.bitRate;
  if (props.settableDataBits) d.dataBits = port.dataBits;
  if (props.settableStopBits) d.stopBits = static_cast<serial::StopBits>(port.stopBits);
  if (props.parityCheck) {
    if (props.settableParity) d.parity = static_cast<serial::Parity>(port.parity);
    d.parityCheck = port.parity != kParityNone;
  }
  if (props.handshaking) {
    if (props.rtsCts) {
      d.rts = static_cast<serial::RtsControl>(port.rtsMode);
      d.ctsOutFlow = false;
    }
    if (props.dtrDsr) {
      d.dtr = serial::DtrControl::kEnable;
      d.dsrSensitivity = false;
      d.dsrOutFlow = false;
    }
    if (props.xonXoff) {
      d.txContinueOnXoff = true;
      d.xonXoffOut = false;
      d.xonXoffIn = false;
      d.xonLimit = static_cast<WORD>(std::max(port.rxQueueSize / 2, 10));
      d.xoffLimit = static_cast<WORD>(std::max(port.rxQueueSize / 10, 10));
    }
    if (props.specialChars) {
      d.xonChar = 0x11;
      d.xoffChar = 0x13;
    }
  }
  if (!port.line->Configure(d)) {
    log_.Log<txt::kCannotConfigurePort>(Display::kAlways, port.name);
    return false;
  }
  serial::Timeouts t;
  t.readInterval = 0xFFFFFFFFu;
  t.writeTotalMultiplier = 10000 / (port.bitRate ? port.bitRate : 1) + 1;
  t.writeTotalConstant = 100;
  port.line->SetTimeouts(t);
  port.state = PortState::kReady;
  log_.Log<txt::kConnectedToPort>(Display::kAlways, port.name);
  return true;
}

Port* QrbEngine::FindPort(std::string_view name) {
  for (auto& p : ports_) {
    if (p->name == name) return p.get();
  }
  return nullptr;
}

void QrbEngine::ProtocolStep(DWORD t) {
  // The step is not entered again while it runs.
  if (++stepNesting_ == 1) {
    for (auto it = ports_.begin(); it != ports_.end();) {
      Port* port = it->get();
      ++it;  // the port may be freed by its step
      PortStep(*port, t);
    }
    log_.Flush();
  }
  --stepNesting_;
}

void QrbEngine::TimeChanged() {
  for (auto& p : ports_) {
    if (p->syncOnTimechange) {
      p->timeSyncCountdown = 0;
      p->broadcastNever = false;
    }
  }
}

void QrbEngine::ProtocolResumed() {
  DWORD now = clock_.Now();
  for (auto& p : ports_) p->lastTick = now;
}

void QrbEngine::PortStep(Port& port, DWORD t) {
  int elapsed = static_cast<int>(t);
  switch (port.state) {
    case PortState::kClosed:
      if (port.stationCount == 0) {
        FreePort(&port);
        return;
      }
      break;
    case PortState::kConnecting:
      port.stateTimer -= elapsed;
      if (port.stateTimer <= 0) {
        port.state = PortState::kDisconnecting;
        port.stateTimer = 0;
      }
      break;
    case PortState::kReady:
      ReadyStep(port, t);
      break;
    case PortState::kBusy:
      Receive(port, t);
      break;
    case PortState::kWaiting:
      Receive(port, t);
      port.stateTimer -= elapsed;
      if (port.stateTimer <= 0) {
        port.state = PortState::kReady;
        ReadyStep(port, t);
      }
      break;
    case PortState::kError:
      port.stateTimer -= elapsed;
      if (port.stateTimer <= 0) {
        if (port.line) port.line->Purge(true, true);
        EmptyReceiveBuffer(port);
        port.state = PortState::kReady;
      }
      break;
    case PortState::kDisconnecting:
      port.stateTimer -= elapsed;
      if (port.stateTimer <= 0) ClosePort(port);
      break;
  }
  TopicStep(port);
  port.lastTick = clock_.Now();
}

void QrbEngine::ReadyStep(Port& port, DWORD t) {
  Receive(port, t);
  if (!port.broadcastNever) {
    if (port.timeSyncCountdown <= static_cast<LONG>(t) && port.freeSlots > 0) {
      auto text = BuildTimeBroadcast(port.bitRate, port.broadcastCounter, clock_.LocalTime());
      if (text && FinishAndSend(port, *text, nullptr) > 0) {
        ++port.broadcastCounter;
        if (port.periodicSync) {
          port.timeSyncCountdown = static_cast<LONG>(port.timeSyncRate * 1000);
        } else {
          port.broadcastNever = true;
        }
        port.state = PortState::kWaiting;
        port.stateTimer = kBroadcastPause;
      }
      return;  // sent or still due: the rest waits for the next tick
    }
    port.timeSyncCountdown -= static_cast<LONG>(t);
  }
  PollStations(port);
  RequestTimer(port);
}

void QrbEngine::PollStations(Port& port) {
  if (port.stations.empty()) return;
  auto find = [&](Station* s) {
    for (auto it = port.stations.begin(); it != port.stations.end(); ++it) {
      if (it->get() == s) return it;
    }
    return port.stations.begin();
  };
  if (!port.currentStation) port.currentStation = port.stations.front().get();
  Station* start = port.currentStation;
  do {
    if (port.state != PortState::kReady || port.freeSlots <= 0) break;
    Station* station = port.currentStation;
    auto next = std::next(find(station));
    port.currentStation = next == port.stations.end() ? port.stations.front().get() : next->get();
    StationStep(*station);
  } while (port.currentStation != start);
}

void QrbEngine::Receive(Port& port, DWORD t) {
  ErrorCheck(port, t);
  if (!port.line) return;
  DWORD room = static_cast<DWORD>(kReceiveBufferSize - port.received);
  if (room > 0) {
    DWORD n = 0;
    if (!port.line->Read(port.rxBuffer + port.received, room, &n)) {
      ErrorCheck(port, t);
      n = 0;
    }
    // What a call's line brings passes the telephony's watch of the carrier.
    if (n > 0 && port.dialUp && port.dialUp->modem)
      port.dialUp->modem->Received(std::string_view(port.rxBuffer + port.received, n));
    port.received += static_cast<int>(n);
    port.bytesRead += n;
  }
  for (;;) {
    ScanReply(port.rxBuffer, static_cast<size_t>(port.received), kReceiveBufferSize, scan_);
    if (scan_.consumed == 0) break;
    if (scan_.kind == ScannedReply::Kind::kReply) Dispatch(port, scan_);
    size_t n = std::min(scan_.consumed, static_cast<size_t>(port.received));
    if (log_.Shows(Display::kReceive)) Trace(port, false, std::string_view(port.rxBuffer, n));
    std::memmove(port.rxBuffer, port.rxBuffer + n, port.received - n);
    port.received -= static_cast<int>(n);
  }
}

void QrbEngine::EmptyReceiveBuffer(Port& port) { port.received = 0; }

void QrbEngine::ErrorCheck(Port& port, DWORD t) {
  DWORD errors = 0;
  serial::LineStatus status;
  bool ok = port.line && port.line->ClearErrors(&errors, &status);
  if (!ok) {
    errors = kBadHandle;
  } else {
    if (port.status.outQueue > status.outQueue)
      port.bytesTransmitted += static_cast<int>(port.status.outQueue - status.outQueue);
    port.status = status;
  }
  if (errors) {
    if (port.line) port.line->Purge(true, true);
    port.state = PortState::kError;
    port.stateTimer = kErrorPause;
    EmptyReceiveBuffer(port);
    const std::string& n = port.name;
    if (errors & kBadHandle) log_.Log<txt::kBadCommHandle>(Display::kErrors, n);
    if (errors & serial::kErrRxOverflow) log_.Log<txt::kRxQueueOverflow>(Display::kErrors, n);
    if (errors & serial::kErrOverrun) log_.Log<txt::kRxOverrun>(Display::kErrors, n);
    if (errors & serial::kErrParity) log_.Log<txt::kRxParityError>(Display::kErrors, n);
    if (errors & serial::kErrFraming) log_.Log<txt::kRxFramingError>(Display::kErrors, n);
    if (errors & serial::kErrBreak) {
      log_.Log<txt::kRxBreak>(Display::kErrors, n);
      if (port.line) port.line->SetBreak(false);
    }
    if (errors & serial::kErrTxFull) log_.Log<txt::kTxQueueOverflow>(Display::kErrors, n);
  }
  if (!ok) return;

  // Each line remembers its own hold flags, so changes are logged for the
  // line they happened on.
  if (status.holds != port.holds) LogHoldChanges(port, port.holds, status.holds);
  port.holds = status.holds;

  if (status.holds & serial::kTransmitHolds) {
    if (port.state == PortState::kReady) {
      port.state = PortState::kBusy;
      port.stateTimer = static_cast<int>(port.replyTimeout);
    } else if (port.state == PortState::kBusy) {
      port.stateTimer -= static_cast<int>(t);
      if (port.stateTimer <= 0) {
        port.line->SetXon();
        const std::string& n = port.name;
        if (status.holds & serial::kHoldCts) log_.Log<txt::kCtsTimeout>(Display::kErrors, n);
        else if (status.holds & serial::kHoldDsr) log_.Log<txt::kDsrTimeout>(Display::kErrors, n);
        else if (status.holds & serial::kHoldRlsd) log_.Log<txt::kDcdTimeout>(Display::kErrors, n);
        port.stateTimer = static_cast<int>(port.replyTimeout);
      }
    }
  } else if (port.state == PortState::kBusy) {
    port.state = PortState::kReady;
  }
}

void QrbEngine::LogHoldChanges(Port& port, DWORD before, DWORD now) {
  const std::string& n = port.name;
  DWORD set = now & ~before;
  DWORD cleared = before & ~now;
  if (set & serial::kHoldCts) log_.Log<txt::kCtsCleared>(Display::kEvents, n);
  if (set & serial::kHoldDsr) log_.Log<txt::kDsrCleared>(Display::kEvents, n);
  if (set & serial::kHoldRlsd) log_.Log<txt::kRlsdCleared>(Display::kEvents, n);
  if (set & serial::kHoldXoff) log_.Log<txt::kXoffReceived>(Display::kEvents, n);
  if (set & serial::kXoffSent) log_.Log<txt::kXoffSent>(Display::kEvents, n);
  if (set & serial::kEofReceived) log_.Log<txt::kEofReceived>(Display::kEvents, n);
  if (cleared & serial::kHoldCts) log_.Log<txt::kCtsSet>(Display::kEvents, n);
  if (cleared & serial::kHoldDsr) log_.Log<txt::kDsrSet>(Display::kEvents, n);
  if (cleared & serial::kHoldRlsd) log_.Log<txt::kRlsdSet>(Display::kEvents, n);
  if (cleared & serial::kHoldXoff) log_.Log<txt::kXonReceived>(Display::kEvents, n);
  if (cleared & serial::kXoffSent) log_.Log<txt::kXonSent>(Display::kEvents, n);
  if (cleared & serial::kEofReceived) log_.Log<txt::kEofCleared>(Display::kEvents, n);
}

DWORD QrbEngine::WritePort(Port& port, const std::string& bytes) {
  if (!port.line || static_cast<int>(port.txQueueSize) - static_cast<int>(port.status.outQueue) < kMinTransmitRoom)
    return 0;
  DWORD written = 0;
  bool ok = port.line->Write(bytes.data(), static_cast<DWORD>(bytes.size()), &written);
  if (!ok || written < bytes.size()) {
    port.state = PortState::kError;
    port.stateTimer = 0;
    ErrorCheck(port, 0);
  }
  port.status.outQueue += written;
  port.bytesWritten += written;
  if (log_.Shows(Display::kSend)) Trace(port, true, std::string_view(bytes.data(), written));
  return written > 0 ? port.status.outQueue : 0;
}

// Trace lines: printable characters as they are, a blank before the first
// printable character of a line and before each one that follows a
// non-printable one; LF as " LF", CR as " CR", other bytes as " 'hh'".
void QrbEngine::Trace(const Port& port, bool send, std::string_view bytes) {
  size_t width = send ? kSendTraceWidth : kReceiveTraceWidth;
  std::string head = send ? FormatChecked(txt::kTraceSendFirst.text, port.name, static_cast<int>(bytes.size()))
                          : FormatChecked(txt::kTraceReceiveFirst.text, port.name, static_cast<int>(bytes.size()));
  std::string shown;
  bool afterPrintable = false;
  auto flush = [&] {
    log_.Write(send ? Display::kSend : Display::kReceive, 0, head + shown);
    head = send ? FormatChecked(txt::kTraceSendMore.text, port.name) : FormatChecked(txt::kTraceReceiveMore.text, port.name);
    shown.clear();
    afterPrintable = false;
  };
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    std::string piece;
    bool printable = c >= 0x20 && c < 0x7F;
    if (printable) {
      if (!afterPrintable) piece = " ";
      piece += ch;
    } else if (c == '\n') {
      piece = " LF";
    } else if (c == '\r') {
      piece = " CR";
    } else {
      piece = FormatChecked(" '%02x'", static_cast<int>(c));
    }
    if (shown.size() + piece.size() > width) {
      flush();
      if (printable) piece = std::string(" ") + ch;
    }
    shown += piece;
    afterPrintable = printable;
  }
  flush();
}

void QrbEngine::TopicStep(Port& port) {
  for (auto& station : port.stations) {
    for (auto& topic : station->topics) {
      if (topic->hasStatus && topic->statusActive && (topic->statusChanged || station->statusChanged)) {
        PTVALUE v{};
        if (port.state == PortState::kClosed || port.state == PortState::kDisconnecting) v.integer = -1;
        else v.integer = station->state == kStationConnected ? 1 : 0;
        toolkit_.DbNewValueFromDevice(topic->statusHdb, v);
        topic->statusChanged = 0;
      }
    }
    station->statusChanged = 0;
  }
}

void QrbEngine::ClosePort(Port& port) {
  if (port.dialUp) {
    DeclareStationsLost(port);
    HangUp(port);
    return;
  }
  if (port.line) {
    port.line = nullptr;
    port.serialLine.reset();
    log_.Log<txt::kDisconnectedFromPort>(Display::kAlways, port.name);
  }
  port.state = PortState::kClosed;
}

void QrbEngine::FreePort(Port* port) {
  while (!port->stations.empty()) RemoveStation(port->stations.front().get());
  if (port->eventFile) {
    std::fclose(port->eventFile);
    port->eventFile = nullptr;
  }
  if (port->state != PortState::kClosed) ClosePort(*port);
  if (port->state != PortState::kClosed) return;  // freed at a tick once closed
  ports_.remove_if([port](const std::unique_ptr<Port>& p) { return p.get() == port; });
}

void QrbEngine::FreeAllPorts(DWORD maxWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
  auto freeDue = [this](bool all) {
    std::vector<Port*> due;
    for (auto& p : ports_)
      if (all || p->state == PortState::kClosed || p->stateTimer <= 0) due.push_back(p.get());
    for (Port* p : due) FreePort(p);
  };
  freeDue(true);
  // A hang-up under way ends with the telephony's reply, which sets the
  // port's timer to 0; the port is then closed again.
  while (!ports_.empty() && std::chrono::steady_clock::now() < end) {
    tqv::telephony::ServeLineMessages(50);
    freeDue(false);
  }
  // Closed anyway: the call is left by the telephony on its own.
  while (!ports_.empty()) {
    Port* p = ports_.front().get();
    if (p->dialUp) p->dialUp->call = 0;
    FreePort(p);
  }
}

}  // namespace qrbbus
