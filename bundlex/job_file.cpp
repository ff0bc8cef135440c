#include "bundlex/job_file.h"

#include "bundlex/status.h"
#include "platform/fs/files.h"
#include "platform/text/textfile.h"

namespace bundlex {

std::string ReadIniValue(std::string_view jobFile, std::string_view key, std::string& value) {
  value.clear();
  std::string text;
  if (!tqv::fs::ReadFileBytes(jobFile, text)) return std::string(kPathNotFound) + kLineBreak + std::string(jobFile);
  for (const std::string& line : tqv::text::SplitLines(text)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || std::string_view(line).substr(0, eq) != key) continue;
    value = line.substr(eq + 1);
    const size_t bang = value.find('!');
    if (bang != std::string::npos) value.resize(bang);
    return value.empty() ? kItemNotFound : kOk;
  }
  return std::string(kIdentifierNotFound) + kLineBreak + std::string(key);
}

}  // namespace bundlex
