// Whether a person started this process: what decides, when the display
// cannot be opened, between ending with a message and going on headless.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/display/display.h"
#include "platform/text/codepage.h"

namespace tqv::display {

bool StartedWithoutPerson() {
  // Started hidden: services and the suite's own hidden starts.
  const char* show = std::getenv("TQV_SHOW_STATE");
  if (show && std::strcmp(show, "0") == 0) return true;
  // Started by COM as a server.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = all.find('\0');  // the program itself is no argument
  while (start != std::string::npos && start + 1 < all.size()) {
    size_t end = all.find('\0', start + 1);
    std::string arg = all.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/')) {
      std::string_view word(arg.c_str() + 1);
      if (tqv::text::EqualsNoCase(word, "Embedding") || tqv::text::EqualsNoCase(word, "Automation")) return true;
    }
    start = end;
  }
  return false;
}

}  // namespace tqv::display
