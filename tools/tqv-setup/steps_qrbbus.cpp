// The bus DDE server QRBBus: its folder with a configuration file, the
// pointer file in the Windows folder naming that file (the server's DDE
// application name and service name are the configuration's driver name,
// "QRBBUS" unless set there), the key of the event log's application
// sources and the administrators setting of the service supervisor
// ("Group": a Linux group whose members may install and remove services;
// empty, only root may). The program lies in that folder (the programs
// step places it); its service is installed by that copy, "QRBBus
// -install", which names itself.
#include "platform/base/win_errors.h"
#include "platform/eventlog/eventlog.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/profile/profile.h"
#include "platform/service/service.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepQrbBus() {
  const std::string folder = layout::kQrbBusDir;
  if (!tqv::fs::Exists(folder) && !CreateDirectoryA(folder.c_str(), nullptr))
    return {false, text::Format("cannot create %s (error %u)", folder.c_str(), unsigned(GetLastError()))};
  std::string summary;
  if (!tqv::fs::Exists(layout::kQrbBusConfigFile)) {
    if (!fs::WriteFileAtomic(layout::kQrbBusConfigFile, "[QRBBUS]\r\n"))
      return {false, text::Format("cannot write %s", layout::kQrbBusConfigFile)};
    summary += "configuration file made, ";
  }
  char current[MAX_PATH] = {};
  GetPrivateProfileStringA("QRBBUS", "ConfigurationFile", "", current, sizeof current, layout::kQrbBusPointerFile);
  if (current[0] == '\0') {
    if (!WritePrivateProfileStringA("QRBBUS", "ConfigurationFile", layout::kQrbBusConfigFile,
                                    layout::kQrbBusPointerFile))
      return {false, text::Format("cannot write %s", layout::kQrbBusPointerFile)};
    summary += "pointer file written, ";
  }
  KeyDefaults sources(eventlog::kApplicationSourcesKey);
  KeyDefaults administrators(service::kAdministratorsKey);
  administrators.String("Group", "");
  if (!sources.ok() || !administrators.ok())
    return {false, sources.Summary("event log sources") + "; " + administrators.Summary("administrators")};
  return {true, summary + administrators.Summary("administrators")};
}

}  // namespace tqv::setup
