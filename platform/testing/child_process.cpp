/*
 * Starts a program with posix_spawnp and tracks it as a ChildProcess. Standard input and output
 * can be a terminal, or output and errors can go to files, with an optional working directory and
 * new session. Wait reaps the child by polling waitpid and records its exit code. Signal acts only
 * before that, and the destructor kills and reaps any child not yet waited for. BlockStopSignals
 * and WaitForStopSignal let a program take SIGTERM and SIGINT synchronously: the signals are
 * blocked first, then sigwait takes them.
 */
#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern "C" char** environ;

namespace tqv::testing {

// Callers' signal constants can therefore be passed straight to kill.
static_assert(kTerminateSignal == SIGTERM && kKillSignal == SIGKILL);

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

int ChildProcess::Spawn(const ChildOptions& options) {
  if (options.argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.terminal.empty()) {
    // The terminal is opened as fd 0 without becoming the controlling terminal, then duplicated as
    // fd 1. When a terminal is given, output is ignored.
    posix_spawn_file_actions_addopen(&actions, 0, options.terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
  } else if (!options.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!options.errors.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A stand-in program that blocks its stop signals must not pass that on.
  sigset_t none, stops = StopSignals();
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // SIGTERM and SIGINT also go back to their default action in the child, so an inherited ignore
  // is not kept either.
  posix_spawnattr_setsigdefault(&attr, &stops);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  std::vector<char*> args;
  for (const auto& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0] and returns an error number, not -1. Any failure is
  // reported as -1.
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildOptions& options) {
  int pid = Spawn(options);
  if (pid < 0) return nullptr;
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  // exitCode_ < 0 means the child was never reaped. It is killed and waited for so that no zombie
  // process is left.
  if (exitCode_ < 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildProcess::Wait(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (exitCode_ < 0) {
    int status = 0;
    // A negative timeout blocks in waitpid. Otherwise WNOHANG is polled every 5 ms; for example,
    // Wait(100) makes about 20 polls.
    pid_t r = ::waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == pid_) {
      // A child killed by a signal gets 128 + the signal number; for example, SIGKILL (9) gives
      // 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (r < 0 && errno != EINTR) return false;  // not our child (any more)
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  // Once the child is reaped, its pid may belong to another process, so no signal is sent.
  if (exitCode_ < 0) ::kill(pid_, signal);
}

void BlockStopSignals() {
  sigset_t set = StopSignals();
  // Sets only the calling thread's mask. Threads started afterwards inherit it, which leaves the
  // signals for sigwait.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForStopSignal() {
  sigset_t set = StopSignals();
  int sig = 0;
  // Blocks until SIGTERM or SIGINT is pending. It needs BlockStopSignals to have been called
  // first, or the signal's default action may end the process instead.
  sigwait(&set, &sig);
  return sig;
}

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace tqv::testing
