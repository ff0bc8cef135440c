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

  bool Start(const std::vector<std::string>& argv);
  // The next line of the child's output ("" when none within timeoutMs).
  std::string ReadLine(int timeoutMs = 5000);
  // Exit code, or -1 when it did not end within timeoutMs.
  int Wait(int timeoutMs = 5000);
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// Waits until the session's broker has ended (its lock is free).
bool WaitForBrokerEnd(int timeoutMs = 5000);

}  // namespace tqv::session::testing
