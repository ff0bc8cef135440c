#pragma once
// Starting helper programs for the session tests: argument vector, stdout
// through a pipe, killed and reaped at the end.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tqv::session::testing {

class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // ownGroup: the child leads a process group of its own (as a shell starts
  // a job), which SignalGroup reaches.
  bool Start(const std::vector<std::string>& argv, bool ownGroup = false);
  // The next line of the child's output ("" when none within timeoutMs).
  std::string ReadLine(int timeoutMs = 5000);
  // Reads the rest of the output: true once every writer has closed it
  // (the child and whatever inherited it) within timeoutMs.
  bool OutputEnds(int timeoutMs);
  // Exit code, or -1 when it did not end within timeoutMs.
  int Wait(int timeoutMs = 5000);
  void Kill();
  // Signals every process of the child's own group (Start with ownGroup),
  // also after the child itself has ended.
  void SignalGroup(int signal) const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  pid_t group_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// Waits until the session's broker has ended (its lock is free).
bool WaitForBrokerEnd(int timeoutMs = 5000);

}  // namespace tqv::session::testing
