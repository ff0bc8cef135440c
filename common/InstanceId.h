#pragma once
// The one rule for terminal instance ids, shared by every component that
// takes one (the configuration object, the module server, the communication
// manager): an id becomes a folder name, a file name and a registry key, and
// the communication manager must be able to reach the relay under it. So an
// id is 1 to 128 bytes long, is not "." and holds no "..", and has no path
// separator ("\", "/"), no drive colon (":") and no control character.
// Header only, so that components that do not link the common library can
// use it too.
#include <cstddef>
#include <string_view>

inline constexpr std::size_t kMaxInstanceIdLength = 128;

// The tool instance keys (HKEY_LOCAL_MACHINE): this key, "\" and the id.
inline constexpr char kQmtInstancesKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances";

inline bool IsValidInstanceId(std::string_view id) {
  if (id.empty() || id.size() > kMaxInstanceIdLength || id == ".") return false;
  if (id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}
