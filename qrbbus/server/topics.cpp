// Topics: resolving a topic name to a line and a slave, allocating and
// freeing the logical devices of the toolkit, the start-up pass and the
// configuration commands' refusal while topics are in use.
#include <cstring>

#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"
#include "qrbbus/server/parameters_dialog.h"
#include "qrbbus/server/qrb_server.h"
#include "qrbbus/server/server_menu.h"

namespace qrbbus {

using tqv::log::FormatChecked;

namespace {

bool IsComName(const std::string& name) { return name.size() >= 3 && tqv::text::EqualsNoCase(name.substr(0, 3), "COM"); }

}  // namespace

bool QrbServer::ResolveTopic(const std::string& name, ResolvedTopic& out) {
  out = ResolvedTopic{};
  out.settings = config_.defaults();
  int found = config_.ParseInterfaceString(name, out.settings);
  if (found < 0) return false;
  if (found > 0 && !out.settings.port.empty() && out.settings.slave != 0) {
    out.direct = true;
    out.portName = out.settings.port;
    out.slave = out.settings.slave;
    out.updateInterval = 1000;
    out.dialUp = IsComName(out.portName) ? 0 : 1;
    return true;
  }
  TopicSettings t = config_.ReadTopic(name);
  if (t.updateInterval == 0) {
    log_.Log<txt::kUnknownTopic>(Display::kErrors, name);
    return false;
  }
  out.dialUp = tqv::text::EqualsNoCase(t.interface, "TAPI") ? 1 : 0;
  out.portName = out.dialUp ? t.telephoneNo : t.interface;
  out.slave = t.slave;
  out.updateInterval = static_cast<LONG>(t.updateInterval);
  return true;
}

HLOGDEV QrbServer::ProtAllocateLogicalDevice(const char* topicName, IDLD idLogDev) {
  Debug(FormatChecked("ProtAllocateLogicalDevice( lpszTopic=\"%s\" )\r\n", std::string(topicName)));
  Topic* topic = nullptr;
  if (running_ && engine_) {
    ResolvedTopic r;
    if (ResolveTopic(topicName, r)) {
      // A dial-up topic's port is dialled when it is made.
      Port* port = engine_->FindPort(r.portName);
      if (!port) port = engine_->CreatePort(r.portName, r.direct ? &r.settings : nullptr);
      if (port) {
        Station* station = engine_->FindStation(*port, r.portName, r.slave);
        if (!station) station = engine_->MakeStation(*port, r.slave);
        bool taken = false;
        if (station) {
          for (const auto& t : station->topics)
            if (t->idLogDev == idLogDev) taken = true;
        }
        if (station && !taken) {
          topic = engine_->AddTopic(*station, idLogDev, r.updateInterval, r.dialUp);
          topic->eventInterval = r.eventInterval;
          ++topicsInUse_;
        } else if (station && station->topics.empty() && !port->alwaysReadEvents) {
          engine_->RemoveStation(station);
        }
        if (!topic && port->stations.empty()) engine_->FreePort(port);
      }
    }
  }
  Debug(FormatChecked("ProtAllocateLogicalDevice( lpszTopic=\"%s\", idLogDev=%4x ) => hLogDev=%lx\r\n",
                      std::string(topicName), static_cast<unsigned>(idLogDev),
                      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(topic))));
  return topic;
}

BOOL QrbServer::ProtFreeLogicalDevice(HLOGDEV hLogDev) {
  Debug(FormatChecked("ProtFreeLogicalDevice( hLogDev=%lx )\r\n",
                      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hLogDev))));
  auto* topic = static_cast<Topic*>(hLogDev);
  if (!topic || !engine_) return 1;
  Station* station = topic->station;
  Port* port = station->port;
  engine_->FreeTopic(topic);
  --topicsInUse_;
  if (station->topics.empty() && !port->alwaysReadEvents) {
    engine_->RemoveStation(station);
    if (port->stations.empty()) engine_->FreePort(port);
  }
  return 1;
}

void QrbServer::StartupPass() {
  if (!engine_) return;
  std::vector<Port*> ports;
  for (const auto& p : engine_->ports()) ports.push_back(p.get());
  for (Port* port : ports) {
    InterfaceSettings s;
    config_.ReadInterface(port->name, s);
    if (s.alwaysReadEvents == port->alwaysReadEvents) continue;
    port->alwaysReadEvents = s.alwaysReadEvents;
    if (port->alwaysReadEvents) continue;
    std::vector<Station*> idle;
    for (const auto& st : port->stations)
      if (st->topics.empty()) idle.push_back(st.get());
    for (Station* st : idle) engine_->RemoveStation(st);
    if (port->stations.empty()) engine_->FreePort(port);
  }
  for (const std::string& section : BusConfig::SectionsWithPrefix(config_.configurationFile(), "Topic ")) {
    std::string name = section.substr(6);
    ResolvedTopic r;
    if (!ResolveTopic(name, r)) continue;
    // A dial-up line whose interface reads events always is dialled now.
    Port* port = engine_->FindPort(r.portName);
    if (!port) {
      InterfaceSettings s;
      config_.ReadInterface(r.portName, s);
      if (s.alwaysReadEvents) port = engine_->CreatePort(r.portName, nullptr);
    }
    if (port && port->alwaysReadEvents && !engine_->FindStation(*port, r.portName, r.slave))
      engine_->MakeStation(*port, r.slave);
  }
}

void QrbServer::RunConfigurationCommand(int command) {
  if (!dialogs_) return;
  HWND main = kit_.MainWindow();
  if (command == kMenuServerParameters) {
    ParametersDialog(main, *dialogs_, serviceMode_);
    return;
  }
  bool allowed = command == kMenuInterfaces ? dialogs_->Interfaces(main, topicsInUse_)
                                            : dialogs_->Topics(main, topicsInUse_);
  // Changes of AlwaysReadEvents take effect now.
  if (allowed) StartupPass();
}

}  // namespace qrbbus
