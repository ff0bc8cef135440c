/*
 * Writes a file whole: the text goes to a temporary beside it and is renamed into place; a failure
 * removes the temporary.
 */
#include "platform/testing/info_file.h"

#include <cstdio>
#include <fstream>

#include "platform/testing/child_process.h"

namespace tqv::testing {

bool WriteInfoFile(const std::string& path, const std::string& text) {
  // The process id keeps writers from sharing a temporary.
  std::string temp = path + ".tmp" + std::to_string(ProcessId());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace tqv::testing
