#pragma once
// Benchmarks of work that crosses between processes, run on one processor.
// On the shared virtual machines an idle virtual processor takes 20-40 us to
// wake, so where the system places the two sides of a round trip (and
// whether their processors were idle) outweighs what the round trip itself
// costs; on one processor a row weighs the work of its two sides.
#include <sched.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tqv::bench {

// The first processor this process may run on.
inline int FirstProcessor() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) return c;
  return 0;
}

// Every thread the processes have now is put on one processor until the end
// of the scope, then given back the processors it had. Threads and processes
// they start meanwhile inherit the one processor (a program started then, and
// the session's broker it may start, keeps it).
class OnOneProcessor {
 public:
  OnOneProcessor(int processor, const std::vector<int>& processes) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    for (int process : processes) {
      std::error_code ec;
      for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", ec)) {
        const int tid = std::stoi(task.path().filename().string());
        cpu_set_t had;
        if (sched_getaffinity(tid, sizeof had, &had) != 0) continue;
        if (sched_setaffinity(tid, sizeof one, &one) == 0) had_.emplace_back(tid, had);
      }
    }
  }
  ~OnOneProcessor() {
    for (auto& [tid, had] : had_) sched_setaffinity(tid, sizeof had, &had);
  }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  std::vector<std::pair<int, cpu_set_t>> had_;
};

}  // namespace tqv::bench
