#include "bundlex/job_file.h"

#include "bundlex/status.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/textfile.h"

namespace bundlex {

bool IsRegularFile(std::string_view path) {
  const auto native = tqv::fs::ToNative(path);
  return native && tqv::fs::IsNativeFile(*native);
}

std::string ReadIniValue(std::string_view jobFile, std::string_view key, std::string& value) {
  return JobFileReader(std::string(jobFile)).Value(key, value);
}

std::string JobFileReader::Value(std::string_view key, std::string& value) {
  value.clear();
  if (!text_) {
    std::string text;
    if (!IsRegularFile(path_) || !tqv::fs::ReadFileBytes(path_, text))
      return std::string(kPathNotFound) + kLineBreak + path_;
    text_ = std::move(text);
  }
  for (const std::string& line : tqv::text::SplitLines(*text_)) {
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
