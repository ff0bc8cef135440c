#pragma once
// Waiting in tests for something another process or thread brings about.
#include <chrono>
#include <functional>
#include <thread>

namespace tqv::testing {

// Polls until done() holds (every 100 ms); false after ms.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace tqv::testing
