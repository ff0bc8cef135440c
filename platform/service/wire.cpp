#include "platform/service/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/machine/machine.h"
#include "platform/text/fields.h"

namespace tqv::service::wire {

namespace {

bool FillAddress(sockaddr_un& addr, const std::string& path) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string SocketPath() { return (std::filesystem::path(machine::SessionDir()) / "services.sock").string(); }

bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

pid_t PeerPid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

int Connect() {
  sockaddr_un addr;
  if (!FillAddress(addr, SocketPath())) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !SameUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int Listen() {
  std::string path = SocketPath();
  sockaddr_un addr;
  if (!FillAddress(addr, path)) return -1;
  ::mkdir(machine::SessionDir().c_str(), 0700);
  if (int other = Connect(); other >= 0) {
    ::close(other);
    return -1;
  }
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  mode_t old = ::umask(0077);
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 32) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> LineReader::Next(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char chunk[512];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
    // A peer that sends a line without end is cut off.
    if (buffer_.size() > 65536 && buffer_.find('\n') == std::string::npos) return std::nullopt;
  }
}

std::vector<std::string> Split(const std::string& line) { return tqv::text::SplitFields(line, '\t'); }

std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += fields[i];
  }
  return line;
}

bool IsPlainField(const std::string& field) { return field.find_first_of("\t\r\n") == std::string::npos; }

std::vector<std::string> StatusFields(const SERVICE_STATUS& s) {
  return {std::to_string(s.dwServiceType),      std::to_string(s.dwCurrentState), std::to_string(s.dwControlsAccepted),
          std::to_string(s.dwWin32ExitCode),     std::to_string(s.dwServiceSpecificExitCode),
          std::to_string(s.dwCheckPoint),        std::to_string(s.dwWaitHint)};
}

bool ParseStatus(const std::vector<std::string>& f, size_t at, SERVICE_STATUS& s) {
  if (f.size() < at + 7) return false;
  DWORD v[7];
  for (int i = 0; i < 7; ++i) {
    const std::string& text = f[at + i];
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long long n = std::stoull(text);
    if (n > 0xFFFFFFFFull) return false;
    v[i] = static_cast<DWORD>(n);
  }
  s = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  return true;
}

std::optional<std::vector<std::string>> Ask(const std::vector<std::string>& request, int timeoutMs) {
  int fd = Connect();
  if (fd < 0) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return std::nullopt;
  }
  std::optional<std::string> line;
  if (SendLine(fd, Join(request))) {
    LineReader reader(fd);
    line = reader.Next(timeoutMs);
  }
  ::close(fd);
  if (!line) {
    SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
    return std::nullopt;
  }
  std::vector<std::string> fields = Split(*line);
  if (fields[0] == "ok") return fields;
  DWORD code = RPC_S_SERVER_UNAVAILABLE;
  if (fields.size() > 1 && !fields[1].empty() && fields[1].find_first_not_of("0123456789") == std::string::npos &&
      fields[1].size() < 10)
    code = static_cast<DWORD>(std::stoul(fields[1]));
  SetLastError(code);
  return std::nullopt;
}

}  // namespace tqv::service::wire
