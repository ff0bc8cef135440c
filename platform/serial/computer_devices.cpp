// The computer's own serial devices, from the kernel's tty classes in sysfs.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/port_map.h"

namespace tqv::serial {
namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// 8250-style UARTs are listed whether or not hardware answers; their "type"
// is 0 (unknown) when none does.
bool UartPresent(const std::string& name) {
  std::ifstream in("/sys/class/tty/" + name + "/type");
  int type = 0;
  return in >> type && type != 0;
}

bool HasDevice(const std::string& name) {
  DIR* d = ::opendir(("/sys/class/tty/" + name + "/device").c_str());
  if (!d) return false;
  ::closedir(d);
  return true;
}

// "ttyS10" after "ttyS9": by prefix, then by number.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    size_t i = s.find_first_of("0123456789");
    std::string head = s.substr(0, i);
    long n = i == std::string::npos ? -1 : std::stol(s.substr(i));
    return std::make_pair(head, n);
  };
  return split(a) < split(b);
}

}  // namespace

std::vector<std::string> ComputerSerialDevices() {
  std::vector<std::string> names;
  DIR* d = ::opendir("/sys/class/tty");
  if (!d) return {};
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (StartsWith(name, "ttyS")) {
      if (UartPresent(name)) names.push_back(name);
    } else if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM") || StartsWith(name, "ttyAMA") ||
               StartsWith(name, "rfcomm")) {
      if (HasDevice(name)) names.push_back(name);
    }
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back("/dev/" + n);
  return out;
}

}  // namespace tqv::serial
