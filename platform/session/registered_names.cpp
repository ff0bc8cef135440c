// Registered names, kept for the brokers of a session that follow.
#include "platform/session/registered_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/text/codepage.h"

namespace tqv::session::detail {

RegisteredNames::RegisteredNames(std::string file) : file_(std::move(file)) { Load(); }

void RegisteredNames::Load() {
  if (file_.empty()) return;
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  // A line cut short is ended before the next one is written.
  cutShort_ = !text.empty() && text.back() != '\n';
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    char* rest = nullptr;
    const unsigned long id = std::strtoul(line.c_str(), &rest, 10);
    if (rest == line.c_str() || *rest != ' ' || id < kFirst || id > kLast) continue;
    std::string name(rest + 1);
    const bool taken = std::any_of(names_.begin(), names_.end(), [&](const auto& each) {
      return each.second == id || text::EqualsNoCase(each.first, name);
    });
    if (taken || name.empty()) continue;
    names_.emplace_back(std::move(name), static_cast<std::uint32_t>(id));
    next_ = std::max(next_, static_cast<std::uint32_t>(id) + 1);
  }
}

void RegisteredNames::Keep(std::uint32_t id, std::string_view name) {
  if (file_.empty() || name.find_first_of("\r\n") != std::string_view::npos) return;
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write: lines of brokers that follow each other never interleave.
  const std::string line = (cutShort_ ? "\n" : "") + std::to_string(id) + " " + std::string(name) + "\n";
  cutShort_ = false;
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::uint32_t RegisteredNames::Register(std::string_view name) {
  for (const auto& [n, id] : names_)
    if (text::EqualsNoCase(n, name)) return id;
  if (next_ > kLast) return 0;
  const std::uint32_t id = next_++;
  names_.emplace_back(std::string(name), id);
  Keep(id, name);
  return id;
}

}  // namespace tqv::session::detail
