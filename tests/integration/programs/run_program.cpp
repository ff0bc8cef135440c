/*
 * Starts a program as a child process with posix_spawn, with its arguments and the test process's
 * environment (the given variables override it), and collects its standard output and error
 * through two pipes. A loop drains both pipes for up to 20 ms at a time, then checks with a
 * non-blocking waitpid whether the child ended. Draining while waiting keeps a full pipe from
 * stalling the child. At the deadline the child is killed and reaped, and exitCode stays -1.
 */
#include "tests/integration/programs/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

#include "platform/testing/machine_folder.h"

extern "C" char** environ;

namespace tqv::testing {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment, int timeoutMs,
                      const std::string& workDir) {
  ProgramRun run;
  // A name with no '/' is looked up in BuildBin(); any name with a '/' is used as given.
  const std::string path = program.find('/') == std::string::npos ? (BuildBin() / program).string() : program;
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Entries without '=' are dropped; the name is the text before the first '='.
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [name, value] : environment) env[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  // envp and argv point into envText and all, so both must live until posix_spawn returns.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return run;
  }
  // Read until the program has ended (servers it started may keep the pipes).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Both pipes, until each has ended (fd -1: no longer polled).
  pollfd pipes[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  auto drain = [&](int waitMs) {
    // With both pipes ended poll only waits.
    while (::poll(pipes, 2, waitMs) > 0) {
      // After the first wait, later polls return at once when nothing more is ready.
      waitMs = 0;
      for (int i = 0; i < 2; ++i) {
        if (!(pipes[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = ::read(pipes[i].fd, buf, sizeof buf);
        if (n <= 0) {
          // A negative fd makes poll skip that pipe from now on.
          pipes[i].fd = -1;
          continue;
        }
        run.output.append(buf, static_cast<std::size_t>(n));
        (i == 0 ? run.standardOutput : run.standardError).append(buf, static_cast<std::size_t>(n));
      }
    }
  };
  int status = 0;
  for (;;) {
    drain(20);
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      drain(0);
      // A signal gives 128 plus its number, e.g. SIGKILL (9) gives 137.
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  return run;
}

}  // namespace tqv::testing
