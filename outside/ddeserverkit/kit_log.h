#pragma once
// The toolkit's log file, bounded: lines are appended until the next one
// would take the file past its limit; the file is then renamed to the same
// name with ".1" before its extension ("ddeserver.1.log", replacing an older
// one) and a new file is begun. So the log never takes much more than twice
// its limit on disk.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log/log_file.h"

namespace ddekit {

class KitLog {
 public:
  static constexpr std::uint64_t kDefaultLimit = 4u * 1024u * 1024u;
  // The smallest limit taken (a smaller one is raised to it).
  static constexpr std::uint64_t kMinimumLimit = 4096;

  // path: Windows-form or native.
  explicit KitLog(std::string path) : path_(std::move(path)) {}
  void SetLimit(std::uint64_t bytes);
  // Appends the line (with CR LF).
  void WriteLine(std::string_view line);
  // The renamed older file of a log path (either form).
  static std::string OlderFile(const std::string& path);

 private:
  bool Open();
  void Rotate();

  std::mutex mutex_;
  std::string path_;
  tqv::log::LogFile file_;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = kDefaultLimit;
};

}  // namespace ddekit
