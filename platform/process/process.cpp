// Process handles: start, open, wait, exit code, terminate.
#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/path.h"
#include "platform/process/exec_vectors.h"


#include <filesystem>

namespace stdfs = std::filesystem;

namespace tqv::process {
namespace {

bool IsExecutableFile(const stdfs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasFolder(std::string_view program) {
  return program.find_first_of("\\/") != std::string_view::npos ||
         (program.size() >= 2 && program[1] == ':');
}

// The native program a name stands for: a name with a folder as it is, one
// without in the starter's own folder, then on PATH; nullopt with the last
// error set.
std::optional<stdfs::path> ResolveProgram(const std::string& program) {
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  if (HasFolder(program)) {
    auto native = fs::ToNative(program);
    if (!native) return std::nullopt;
    if (IsExecutableFile(*native)) return native;
    struct stat st;
    bool folderThere = ::stat(stdfs::path(*native).parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    SetLastError(folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  std::vector<std::string> folders;
  std::error_code ec;
  stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(self.parent_path().string());
  // Not the current folder: it may be a folder of recordings or one others
  // write in, and a program of the name put there would run as this user.
  if (const char* path = std::getenv("PATH")) {
    std::string_view all(path);
    size_t start = 0;
    while (start <= all.size()) {
      size_t colon = all.find(':', start);
      if (colon == std::string_view::npos) colon = all.size();
      if (colon > start) folders.emplace_back(all.substr(start, colon - start));
      start = colon + 1;
    }
  }
  for (const auto& folder : folders) {
    auto native = fs::ToNative(fs::Join(folder, program));
    if (native && IsExecutableFile(*native)) return native;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

std::vector<std::string> BuildEnvironment(const StartInfo& info) {
  std::vector<std::pair<std::string, std::string>> extra = info.environment;
  extra.emplace_back("TQV_SHOW_STATE", std::to_string(info.showCommand));
  return EnvironmentWith(extra);
}

int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

Process::~Process() { Close(); }

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    child_ = other.child_;
    ended_ = other.ended_;
    exitCode_ = other.exitCode_;
    peakKb_ = other.peakKb_;
    terminateCode_ = other.terminateCode_;
    path_ = std::move(other.path_);
    showCommand_ = other.showCommand_;
  }
  return *this;
}

void Process::Close() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  if (pid_ > 0 && child_ && !ended_ && !Reap(false)) {
    // Still running: reap it whenever it ends, so it leaves no zombie.
    pid_t pid = pid_;
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
}

std::optional<Process> Process::Start(const StartInfo& info) {
  auto program = ResolveProgram(info.program);
  if (!program) return std::nullopt;
  if (::access(program->c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  std::string cwd;
  if (!info.currentDir.empty()) {
    auto native = fs::ToNative(info.currentDir);
    struct stat st;
    if (!native || ::stat(native->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return std::nullopt;
    }
    cwd = *native;
  }
  std::vector<std::string> args;
  args.push_back(info.argv0.empty() ? info.program : info.argv0);
  args.insert(args.end(), info.args.begin(), info.args.end());
  std::vector<std::string> env = BuildEnvironment(info);
  std::vector<char*> argv = ExecVector(args);
  std::vector<char*> envp = ExecVector(env);
  std::string exe = program->string();

  const pid_t starter = ::getpid();
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    SetLastError(fs::Win32FromErrno(errno));
    return std::nullopt;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    SetLastError(fs::Win32FromErrno(err));
    return std::nullopt;
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close(pipefd[0]);
    // A starter that ended before the request took effect is gone already.
    if (info.endsWithStarter && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != starter)) ::_exit(127);
    int err = 0;
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) err = errno;
    if (err == 0) {
      ::execve(exe.c_str(), argv.data(), envp.data());
      err = errno;
    }
    ssize_t w = ::write(pipefd[1], &err, sizeof err);
    (void)w;
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(pipefd[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(pipefd[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    SetLastError(childErr == ENOEXEC ? ERROR_BAD_EXE_FORMAT : fs::Win32FromErrno(childErr));
    return std::nullopt;
  }
  Process p;
  p.pid_ = pid;
  p.pidfd_ = OpenPidfd(pid);
  p.child_ = true;
  p.path_ = exe;
  p.showCommand_ = info.showCommand;
  return p;
}

std::optional<Process> Process::Open(DWORD pid) {
  if (pid == 0 || pid > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // Peers are the same user only, also for a program that may signal others.
  if (!IsOwnProcess(pid)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  Process p;
  p.pid_ = static_cast<pid_t>(pid);
  p.pidfd_ = OpenPidfd(p.pid_);
  if (p.pidfd_ < 0 && errno == ESRCH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  return p;
}

bool Process::Reap(bool block) {
  if (ended_) return true;
  int status = 0;
  pid_t r;
  struct rusage usage {};
  do {
    r = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  ended_ = true;
  if (r > 0) peakKb_ = usage.ru_maxrss;
  if (r < 0) {
    // Reaped elsewhere: the status is lost.
    exitCode_ = terminateCode_.value_or(0);
  } else if (WIFEXITED(status)) {
    exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    exitCode_ = (terminateCode_ && sig == SIGKILL) ? *terminateCode_ : static_cast<DWORD>(128 + sig);
  }
  return true;
}

bool Process::Wait(DWORD timeoutMs) {
  if (pid_ <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (ended_) return true;
  if (pidfd_ >= 0) {
    struct pollfd pfd {pidfd_, POLLIN, 0};
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      int wait = -1;
      if (timeoutMs != INFINITE) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        wait = spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
      }
      int r = ::poll(&pfd, 1, wait);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      break;
    }
    if (child_) return Reap(true);
    ended_ = true;
    return true;
  }
  // Without process descriptors: look every few milliseconds.
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (child_ ? Reap(false) : (::kill(pid_, 0) != 0 && errno == ESRCH)) {
      ended_ = true;
      return true;
    }
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (timeoutMs != INFINITE && spent >= timeoutMs) return false;
    struct timespec pause {0, 2000000};
    ::nanosleep(&pause, nullptr);
  }
}

DWORD Process::ExitCode() {
  if (!ended_ && pid_ > 0) Wait(0);
  return ended_ ? exitCode_ : STILL_ACTIVE;
}

bool Process::Terminate(DWORD exitCode) {
  if (pid_ <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (ended_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int r = pidfd_ >= 0 ? static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0))
                      : ::kill(pid_, SIGKILL);
  if (r != 0) {
    SetLastError(errno == ESRCH ? ERROR_ACCESS_DENIED : fs::Win32FromErrno(errno));
    return false;
  }
  terminateCode_ = exitCode;
  if (!child_) exitCode_ = exitCode;
  return true;
}

int ShowCommandOfThisProcess() {
  const char* s = std::getenv("TQV_SHOW_STATE");
  if (!s || !*s) return kShowNormal;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  return (*end == 0 && v >= 0 && v <= 11) ? static_cast<int>(v) : kShowNormal;
}

}  // namespace tqv::process
