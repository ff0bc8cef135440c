#pragma once
// The machine's service registrations: one key per service below
// HKLM\SYSTEM\CurrentControlSet\Services. Keys without an ImagePath there
// (the event log's, for one) are not services.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace tqv::service {

struct ServiceConfig {
  std::string name;  // as registered
  std::string displayName;
  std::string imagePath;  // the program and its arguments, as a command line
  std::string installedBy;  // login name of the user who installed it
  DWORD type = 0x10;
  DWORD start = 3;
  DWORD errorControl = 1;
  std::vector<std::string> dependencies;
};

// A service name: 1 to 256 characters, none of them a separator ("\", "/"),
// a tab or a line end, and not "." or "..".
bool IsValidServiceName(std::string_view name);

// The registration of a service (the name without regard to case).
std::optional<ServiceConfig> ReadServiceConfig(std::string_view name);
// Writes a new registration: 0, 1073 when one exists, or the registry's error.
DWORD WriteServiceConfig(const ServiceConfig& config);
// Deletes a registration: 0, 1060 when there is none.
DWORD DeleteServiceConfig(std::string_view name);
// The registered services in the registry's order.
std::vector<ServiceConfig> InstalledServices();

}  // namespace tqv::service
