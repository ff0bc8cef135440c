#pragma once
// Carries a stand-in's line on a thread of its own while it lives: anything
// with Run(const volatile bool& stop) that returns soon after stop turns
// true (the pseudo-terminal pair, the modem's line).
#include <thread>

namespace tqv::testing {

template <class Line>
class LineThread {
 public:
  explicit LineThread(Line& line) : thread_([this, &line] { line.Run(stop_); }) {}
  ~LineThread() {
    stop_ = true;
    thread_.join();
  }
  LineThread(const LineThread&) = delete;
  LineThread& operator=(const LineThread&) = delete;

 private:
  volatile bool stop_ = false;
  std::thread thread_;
};

}  // namespace tqv::testing
