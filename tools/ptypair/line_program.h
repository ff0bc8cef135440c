#pragma once
// A program on the far side of a test line: started with its standard input
// and output on a terminal device (a side of the pair), as a program run on
// the computer at the other end of a serial cable, in a session of its own
// and without a controlling terminal. Used by tests and benchmarks to run
// outside peers (a ZMODEM sender or receiver) against the suite's code.
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"

namespace ptypair {

// Wait, ExitCode, Signal and pid as tqv::testing::ChildProcess; the program
// is killed (SIGKILL) and reaped when it still runs at the end.
class LineProgram : public tqv::testing::ChildProcess {
 public:
  // Starts argv (argv[0] found through PATH) in folder dir with standard
  // input and output on device and standard error appended to errorFile
  // (empty: discarded). Null when it cannot start.
  static std::unique_ptr<LineProgram> Start(const std::vector<std::string>& argv, const std::string& device,
                                            const std::string& dir, const std::string& errorFile);

 private:
  explicit LineProgram(int pid) : ChildProcess(pid) {}
};

}  // namespace ptypair
