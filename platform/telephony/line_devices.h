#pragma once
// The line devices: the modems configured in the machine (telephony.h).
#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace tqv::telephony {

struct ModemDevice {
  std::string name;        // FriendlyName, or the subkey's name
  std::string port;        // AttachedTo, "COMn"
  DWORD maxRate = 115200;  // MaxRate
};

// The modems in their order; a modem without a port is left out.
std::vector<ModemDevice> ConfiguredModems();

}  // namespace tqv::telephony
