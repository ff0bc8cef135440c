// Process handles: a Waitable signalled when the process ends (through a
// process file descriptor). The thread that watches for the end starts
// only when somebody first waits on the handle, so opening a process to
// look at it and closing the handle again costs no thread.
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
  }
  ~ProcessObject() override {
    if (watcher_.joinable()) {
      std::uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      watcher_.join();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (stop_ >= 0) ::close(stop_);
  }
  // With the wait lock held: whether the process has ended by now; the
  // first call starts the watcher that wakes later waits.
  bool IsSignaled() const override {
    if (ended_) return true;
    if (EndedNow()) {
      ended_ = true;
      return true;
    }
    if (!watcher_.joinable()) {
      stop_ = ::eventfd(0, EFD_CLOEXEC);
      watcher_ = std::thread([this] { Watch(); });
    }
    return false;
  }
  process::Process& process() { return process_; }

 private:
  bool EndedNow() const {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      return ::poll(&p, 1, 0) > 0;
    }
    return ::kill(static_cast<pid_t>(process_.id()), 0) != 0 && errno == ESRCH;
  }
  void Watch() const {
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
    const_cast<ProcessObject*>(this)->Update([this] { ended_ = true; });
  }

  process::Process process_;
  int pidfd_ = -1;
  mutable int stop_ = -1;
  mutable bool ended_ = false;  // guarded by the wait lock
  mutable std::thread watcher_;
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
