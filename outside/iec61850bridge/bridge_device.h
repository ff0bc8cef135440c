#pragma once
// Where the bridge's device is: the "System.xml" in the folder named by the
// registry value "OPCServerPath" (HKEY_LOCAL_MACHINE
// "SOFTWARE\Varnel\Vistrel\Tqv\Krt740\Tml"). The file's one element that
// matters:
//
//   <Device host="127.0.0.1" port="5021" timeout="3000"/>
//
// host and port of the device, timeout the longest wait in milliseconds for
// a reply (3000 when absent).
#include <optional>
#include <string>

namespace tqv::iec61850bridge {

inline constexpr const char* kTmlKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\Tml";
inline constexpr const char* kServerPathValue = "OPCServerPath";
inline constexpr const char* kSystemFile = "System.xml";

struct Device {
  std::string host;
  int port = 0;
  int timeoutMs = 3000;
};

// The device of a System.xml text; nullopt without a host or a valid port.
std::optional<Device> ParseSystemXml(const std::string& text);
// The device of the System.xml in the OPCServerPath folder.
std::optional<Device> ReadConfiguredDevice();

}  // namespace tqv::iec61850bridge
