// QRBBus, the bus DDE server. The whole command line "-install" or "-remove"
// installs or removes the service; otherwise the service's state and the
// user's answers decide whether the server runs on the desktop (for
// configuration only while the service runs), as the service, or starts or
// stops the service and ends. The rest of the command line becomes the
// server's defaults (an interface string, or "/D:" with the configuration
// file).
#include <cstdio>
#include <string>

#include "platform/service/service.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/bus_config.h"
#include "qrbbus/server/qrb_server.h"
#include "qrbbus/server/server_menu.h"
#include "qrbbus/server/service_host.h"
#include "qrbbus/server/start_decision.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (commandLine == "--help" || commandLine == "-h" || commandLine == "/?") {
    std::printf("usage: QRBBus [/D:CONFIGURATION-FILE] [INTERFACE-STRING] | -install | -remove\n");
    return 0;
  }
  qrbbus::RegisterServerResources();
  std::string name = qrbbus::ServiceNameFor(commandLine);
  qrbbus::ServiceFacts facts = qrbbus::QueryServiceFacts(name);
  auto ask = [&](const char* text) {
    return MessageBoxA(nullptr, text, name.c_str(), MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) == IDYES;
  };
  auto tell = [&](const char* text) {
    MessageBoxA(nullptr, text, name.c_str(), MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
  };
  switch (qrbbus::DecideStart(commandLine, facts, ask, tell)) {
    case qrbbus::StartAction::kInstall: {
      qrbbus::QrbLog log;
      qrbbus::BusConfig config(log);
      config.Load("");
      qrbbus::InstallService(name, config.pointerFile());
      return 0;
    }
    case qrbbus::StartAction::kRemove:
      qrbbus::RemoveService(name);
      return 0;
    case qrbbus::StartAction::kService:
      return qrbbus::RunAsService(commandLine);
    case qrbbus::StartAction::kStartService:
      qrbbus::StartServiceNow(name);
      return 0;
    case qrbbus::StartAction::kStopService:
      qrbbus::StopServiceNow(name);
      return 0;
    case qrbbus::StartAction::kEnd:
      return 0;
    case qrbbus::StartAction::kDesktop:
    case qrbbus::StartAction::kConfigurationOnly:
      break;
  }
  qrbbus::QrbServer server(commandLine);
  // While the service runs, it serves the topics; this window configures.
  facts = qrbbus::QueryServiceFacts(name);
  server.SetConfigurationOnly(facts.installed && facts.state != SERVICE_STOPPED && facts.state != SERVICE_STOP_PENDING);
  return server.Run();
}
