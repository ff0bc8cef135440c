// Argument and environment vectors for starting programs.
#include "platform/process/exec_vectors.h"

#include <string_view>

extern "C" char** environ;

namespace tqv::process {

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view var(*e);
    std::string_view name = var.substr(0, var.find('='));
    bool replaced = false;
    for (const auto& [k, v] : extra) replaced = replaced || k == name;
    if (!replaced) env.emplace_back(var);
  }
  for (const auto& [k, v] : extra) {
    // Later additions of the same name win.
    bool later = false;
    for (const auto& other : env) later = later || other.compare(0, k.size() + 1, k + "=") == 0;
    if (later) {
      for (auto& other : env) {
        if (other.compare(0, k.size() + 1, k + "=") == 0) other = k + "=" + v;
      }
    } else {
      env.push_back(k + "=" + v);
    }
  }
  return env;
}


std::vector<char*> ExecVector(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& s : texts) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace tqv::process
