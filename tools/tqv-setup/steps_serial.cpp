// The machine's serial port map (HKLM HARDWARE\DEVICEMAP\SERIALCOMM): the
// computer's own serial devices, each under the next free COM number.
// Devices already mapped keep their names, and so do the mappings a user or
// a test entered; a computer without serial devices gets the empty key.
#include <set>

#include "platform/serial/port_map.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult MapSerialDevices(const std::vector<std::string>& devices) {
  std::vector<serial::PortMapping> existing = serial::PortMappings();
  std::set<int> used;
  for (const auto& m : existing) {
    if (m.port.size() > 3 && text::EqualsNoCase(m.port.substr(0, 3), "COM"))
      used.insert(std::atoi(m.port.c_str() + 3));
  }
  KeyDefaults key(serial::kPortMapKey);
  int next = 1;
  for (const auto& device : devices) {
    bool mapped = false;
    for (const auto& m : existing) mapped = mapped || m.device == device;
    if (mapped) {
      key.String(device.c_str(), {});  // counted as kept
      continue;
    }
    while (used.count(next)) ++next;
    key.String(device.c_str(), text::Format("COM%d", next));
    used.insert(next);
  }
  StepResult r;
  r.ok = key.ok();
  r.summary = key.Summary("SERIALCOMM") + (devices.empty() ? ", no serial devices" : "");
  return r;
}

StepResult StepSerialPorts() { return MapSerialDevices(serial::ComputerSerialDevices()); }

}  // namespace tqv::setup
