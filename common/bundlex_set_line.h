#pragma once
// The line of Bundlex's log that names the recording set a job of the
// upload program made: the full path of the set's configuration file, as
// the configuration tool's jobs put it onto the upload list. A contract
// between Bundlex, which writes it once the set has its names, and Movan,
// which lists the recording under it. Header only, so that callers need
// not link Bundlex's library.
#include <string>
#include <string_view>

namespace bundlex {

inline constexpr std::string_view kSetNamedText = "Recording set: ";

// The log text that names the set of the configuration file.
inline std::string SetNamedText(std::string_view configuration) {
  return std::string(kSetNamedText) + std::string(configuration);
}

// The configuration file a line of the log (with or without its date and
// time, its line end or not) names; empty when the line names no set.
inline std::string SetNamedOn(std::string_view line) {
  const size_t at = line.find(kSetNamedText);
  if (at == std::string_view::npos) return {};
  std::string_view path = line.substr(at + kSetNamedText.size());
  while (!path.empty() && (path.back() == '\r' || path.back() == '\n')) path.remove_suffix(1);
  return std::string(path);
}

}  // namespace bundlex
