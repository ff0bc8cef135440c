// Process handles: a Waitable that a watcher thread signals when the
// process ends (through a process file descriptor).
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process/process.h"
#include "platform/session/sync.h"

namespace tqv::session {
namespace {

class ProcessObject final : public Waitable {
 public:
  explicit ProcessObject(process::Process p) : process_(std::move(p)) {
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process_.id()), 0));
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    watcher_ = std::thread([this] { Watch(); });
  }
  ~ProcessObject() override {
    std::uint64_t one = 1;
    if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
    if (watcher_.joinable()) watcher_.join();
    if (pidfd_ >= 0) ::close(pidfd_);
    if (stop_ >= 0) ::close(stop_);
  }
  bool IsSignaled() const override { return ended_; }
  process::Process& process() { return process_; }

 private:
  void Watch() {
    for (;;) {
      if (pidfd_ < 0) {
        // No process descriptor: look every 50 ms.
        pollfd p{stop_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) return;
        if (::kill(static_cast<pid_t>(process_.id()), 0) != 0) break;
        continue;
      }
      pollfd fds[2] = {{pidfd_, POLLIN, 0}, {stop_, POLLIN, 0}};
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (fds[1].revents != 0) return;
      if (fds[0].revents != 0) break;
    }
    Update([this] { ended_ = true; });
  }

  process::Process process_;
  int pidfd_ = -1;
  int stop_ = -1;
  bool ended_ = false;  // guarded by the wait lock
  std::thread watcher_;
};

ProcessObject* AsProcess(HANDLE h) { return dynamic_cast<ProcessObject*>(FromHandle(h)); }

}  // namespace

HANDLE AdoptProcess(process::Process process) {
  if (!process.valid()) return nullptr;
  return ToHandle(new ProcessObject(std::move(process)));
}

}  // namespace tqv::session

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  auto p = tqv::process::Process::Open(processId);
  if (!p) {
    // Another user's process is refused; any other failure means no such process.
    if (GetLastError() != ERROR_ACCESS_DENIED) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return tqv::session::AdoptProcess(std::move(*p));
}

DWORD GetProcessId(HANDLE process) {
  auto* p = tqv::session::AsProcess(process);
  if (p == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return p->process().id();
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto* p = tqv::session::AsProcess(process);
  if (p == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return p->process().Terminate(exitCode) ? TRUE : FALSE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto* p = tqv::session::AsProcess(process);
  if (p == nullptr || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = p->process().ExitCode();
  return TRUE;
}
