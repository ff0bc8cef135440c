#pragma once
// A program on the far side of a test line: started with its standard input
// and output on a terminal device (a side of the pair), as a program run on
// the computer at the other end of a serial cable, in a session of its own
// and without a controlling terminal. Used by tests and benchmarks to run
// outside peers (a ZMODEM sender or receiver) against the suite's code.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace ptypair {

class LineProgram {
 public:
  // Starts argv (argv[0] found through PATH) in folder dir with standard
  // input and output on device and standard error appended to errorFile
  // (empty: discarded). Null when it cannot start.
  static std::unique_ptr<LineProgram> Start(const std::vector<std::string>& argv, const std::string& device,
                                            const std::string& dir, const std::string& errorFile);
  // Kills the program (SIGKILL) when it still runs, and reaps it.
  ~LineProgram();
  LineProgram(const LineProgram&) = delete;
  LineProgram& operator=(const LineProgram&) = delete;

  // Waits up to timeoutMs; true once the program ended.
  bool Wait(int timeoutMs);
  // Exit status once ended (128 + n after signal n); -1 while it runs.
  int ExitCode() const { return exitCode_; }
  void Signal(int signal);
  pid_t pid() const { return pid_; }

 private:
  explicit LineProgram(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  int exitCode_ = -1;
};

}  // namespace ptypair
