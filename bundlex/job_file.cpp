/*
 * Looks up job-file entries. ReadIniValue makes a fresh JobFileReader for each call, so it reads
 * the file every time, while a kept reader reads the file once and scans the kept text for each
 * key.
 */
#include "bundlex/job_file.h"

#include "bundlex/status.h"
#include "platform/fs/files.h"
#include "platform/text/textfile.h"

namespace bundlex {

bool IsRegularFile(std::string_view path) { return tqv::fs::IsReadableFile(path); }

std::string ReadIniValue(std::string_view jobFile, std::string_view key, std::string& value) {
  return JobFileReader(std::string(jobFile)).Value(key, value);
}

std::string JobFileReader::Value(std::string_view key, std::string& value) {
  // Cleared first, so every failing status leaves the value empty.
  value.clear();
  // A failed read leaves text_ unset, so the next lookup tries the file again.
  if (!text_) {
    std::string text;
    // The door of named files: a regular file of at most kJobFileBound
    // bytes; a pipe is never waited on.
    if (!tqv::fs::ReadFileBytes(path_, text, {kJobFileBound})) return std::string(kPathNotFound) + kLineBreak + path_;
    text_ = std::move(text);
  }
  for (const std::string& line : tqv::text::SplitLines(*text_)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || std::string_view(line).substr(0, eq) != key) continue;
    value = line.substr(eq + 1);
    const size_t bang = value.find('!');
    if (bang != std::string::npos) value.resize(bang);
    // The first matching line decides; "kind=!note" gives an empty value and so "Item not found".
    return value.empty() ? kItemNotFound : kOk;
  }
  return std::string(kIdentifierNotFound) + kLineBreak + std::string(key);
}

}  // namespace bundlex
