#pragma once
// The machine's serial port map: HKLM HARDWARE\DEVICEMAP\SERIALCOMM, one
// string value per port whose name is the Linux device's full path
// ("/dev/ttyS0", "/dev/pts/3") and whose data is the Windows port name
// ("COM1"). Set-up enters the computer's own serial devices; tests add their
// pseudo-terminals. Port names compare without regard to case.
#include <string>
#include <string_view>
#include <vector>

namespace tqv::serial {

inline constexpr char kPortMapKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct PortMapping {
  std::string device;  // value name
  std::string port;    // data, "COMn"
};

// The mappings in the key's enumeration order (values that are not
// strings are left out).
std::vector<PortMapping> PortMappings();
// The device of a port name ("COM3" or "\\.\COM3"); "" when unmapped.
std::string DeviceOfPort(std::string_view portName);
// Enters (or changes) the mapping of a device; false when the registry
// refuses.
bool MapPort(const std::string& device, const std::string& portName);
bool UnmapPort(const std::string& device);

// The serial devices this computer has: UARTs the kernel found hardware for,
// USB and modem-class adapters and the like, as /dev paths in a stable
// order; none when it has none.
std::vector<std::string> ComputerSerialDevices();

}  // namespace tqv::serial
