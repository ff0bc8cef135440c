// Finding, starting and reaching the session's broker.
#include "platform/session/broker_start.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/fs/code_file.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/session/detached_start.h"

namespace tqv::session::detail {

namespace stdfs = std::filesystem;

std::string LockPath() { return tqv::fs::JoinNative(machine::SessionDir(), "broker.lock"); }

int IdleMs() {
  const char* v = std::getenv("TQV_SESSION_IDLE_MS");
  if (v != nullptr && *v) return std::max(50, std::atoi(v));
  return 1000;
}

// Looked for in this order: named by TQV_SESSIOND (the build's scripts and
// tests; taken as named, like a program named on a command line); beside
// this program (the build's bin folder, the machine's system folder); in the
// system folder of the machine, where tqv-setup installs it for every
// program it installs, however started; in the bin folder beside this
// program's folder (the build's tests); in TQV_BUILD_BIN. The first one
// there is the broker: one another user could have put or changed there is
// refused, and no other place is tried after it.
BrokerFound BrokerProgram() {
  std::error_code ec;
  if (const char* v = std::getenv("TQV_SESSIOND"); v != nullptr && *v)
    return {stdfs::exists(v, ec) ? v : "", ""};
  const stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
  std::vector<stdfs::path> places;
  if (!self.empty()) places.push_back(self.parent_path() / "tqv-sessiond");
  if (auto system = tqv::fs::ToNative(machine::SystemDir())) places.push_back(stdfs::path(*system) / "tqv-sessiond");
  if (!self.empty()) places.push_back(self.parent_path().parent_path() / "bin" / "tqv-sessiond");
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b != nullptr && *b) places.push_back(stdfs::path(b) / "tqv-sessiond");
  for (const stdfs::path& p : places) {
    if (!stdfs::exists(p, ec)) continue;
    // Started as this user by every program of the session.
    tqv::fs::CodeFile code = tqv::fs::CheckCodeFile(p.string());
    if (!code.refusal.empty()) return {"", "the session broker " + p.string() + " is not started: " + code.refusal};
    return {std::move(code.path), ""};
  }
  return {};
}

StartedBroker::~StartedBroker() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool StartedBroker::Start(const std::string& program) {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  const auto pid = StartDetached(program, {program, "--idle-ms", std::to_string(IdleMs())});
  if (!pid) return false;
  // Watched through a process descriptor: it is not this program's child,
  // and its number could name another process once it has ended.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(*pid), 0));
  return true;
}

bool StartedBroker::Lives() const {
  if (pidfd_ < 0) return false;
  pollfd p{pidfd_, POLLIN, 0};
  // Readable once the process has ended.
  return ::poll(&p, 1, 0) == 0;
}

bool BrokerHoldsLock(const std::string& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

int TryConnect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // The broker must be run by the same user.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace tqv::session::detail
