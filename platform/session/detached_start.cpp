#include "platform/session/detached_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/exec_vectors.h"

namespace tqv::session {
namespace {

bool ReadWhole(int fd, void* to, std::size_t size) {
  auto* p = static_cast<char*>(to);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<DWORD> StartDetached(const std::string& nativeProgram, const std::vector<std::string>& args,
                                   const std::vector<std::pair<std::string, std::string>>& environment) {
  // Everything the children need is made before the fork: after it only
  // async-signal-safe calls.
  std::vector<std::string> argText = args.empty() ? std::vector<std::string>{nativeProgram} : args;
  std::vector<std::string> envText = tqv::process::EnvironmentWith(environment);
  std::vector<char*> argv = tqv::process::ExecVector(argText);
  std::vector<char*> envp = tqv::process::ExecVector(envText);
  const char* program = nativeProgram.c_str();
  // The middle child writes the program's process id, the program's process
  // its errno when it cannot run the program; success closes the pipe (exec).
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return std::nullopt;
  }
  if (middle == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    const pid_t started = ::fork();
    if (started != 0) {
      const pid_t id = started;  // -1 when the second fork failed
      ssize_t w = ::write(report[1], &id, sizeof id);
      (void)w;
      ::_exit(0);
    }
    const int nul = ::open("/dev/null", O_RDWR);
    if (nul >= 0) {
      ::dup2(nul, 0);
      ::dup2(nul, 1);
      ::dup2(nul, 2);
    }
    // Nothing else of the starter's (the report pipe is close-on-exec).
    const int keep = report[1];
    if (keep > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u);
    ::execve(program, argv.data(), envp.data());
    const int err = errno;
    ssize_t w = ::write(report[1], &err, sizeof err);
    (void)w;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t started = -1;
  const bool gotId = ReadWhole(report[0], &started, sizeof started);
  int execError = 0;
  const bool failed = gotId && ReadWhole(report[0], &execError, sizeof execError);
  ::close(report[0]);
  if (!gotId || started <= 0 || failed) return std::nullopt;
  return static_cast<DWORD>(started);
}

}  // namespace tqv::session
