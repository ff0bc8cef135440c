#pragma once
// Processes for the test programs that play hardware and their tests:
// programs started with their streams where the caller says, waited for
// with a time limit, and the stop signals the stand-in programs end on.
#include <memory>
#include <string>
#include <vector>

namespace tqv::testing {

inline constexpr int kTerminateSignal = 15;  // SIGTERM
inline constexpr int kKillSignal = 9;        // SIGKILL

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] found through PATH unless it names a path
  std::string dir;                // the folder it starts in ("": the caller's)
  std::string terminal;           // standard input and output on this device ("": inherited)
  std::string output;             // standard output to this file, without a terminal ("": inherited)
  std::string errors;             // standard error appended to this file ("": inherited)
  bool newSession = false;        // a session of its own, without a controlling terminal
};

class ChildProcess {
 public:
  // Null when it cannot start. It starts with no signal blocked.
  static std::unique_ptr<ChildProcess> Start(const ChildOptions& options);
  // Kills (SIGKILL) a child that still runs, and reaps it.
  virtual ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to timeoutMs (negative: no limit); true once it ended.
  bool Wait(int timeoutMs);
  // Exit status once ended (128 + n after signal n); -1 while it runs.
  int ExitCode() const { return exitCode_; }
  void Signal(int signal);
  int pid() const { return pid_; }

 protected:
  explicit ChildProcess(int pid) : pid_(pid) {}
  // Starts the child for a subclass; -1 when it cannot.
  static int Spawn(const ChildOptions& options);

 private:
  int pid_;
  int exitCode_ = -1;
};

// The stand-in programs end on SIGTERM or SIGINT. BlockStopSignals blocks
// both in the calling thread (call it before any thread starts, so that all
// threads inherit it); WaitForStopSignal then returns the one that came.
void BlockStopSignals();
int WaitForStopSignal();

// This process's id (for names of temporary files).
int ProcessId();

}  // namespace tqv::testing
