#pragma once
// The job file "Bundlex.ini": entry lines "key=value", comment lines and
// trailing comments beginning with "!".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bundlex {

// True when the path (either form) names a regular file, links followed:
// what a job may open (the platform's door of named files). Anything else
// (a pipe, a device) is refused as a missing file, never opened: a pipe
// would hold the run for good.
bool IsRegularFile(std::string_view path);

// The most bytes of a job file (six entries and some comment lines): a
// larger file is refused unread, as a missing one.
inline constexpr std::uint64_t kJobFileBound = std::uint64_t{1} << 20;

// The value of the entry line whose text before its first "=" is exactly the
// key: the text after that "=", cut before its first "!", nothing trimmed.
// Statuses: "OK"; "Item not found" for an empty value; "Identifier not
// found" CR LF key when no entry has the key; "Path/File not found" CR LF
// path when the file is missing, no regular file or larger than
// kJobFileBound.
std::string ReadIniValue(std::string_view jobFile, std::string_view key, std::string& value);

// The job file of one run, read at the first lookup and kept: a run asks for
// up to six keys, and finding and reading the file once costs a fraction of
// a millisecond each time. A file that cannot be read is tried again at the
// next lookup.
class JobFileReader {
 public:
  explicit JobFileReader(std::string path) : path_(std::move(path)) {}
  // As ReadIniValue.
  std::string Value(std::string_view key, std::string& value);

 private:
  std::string path_;
  std::optional<std::string> text_;
};

}  // namespace bundlex
