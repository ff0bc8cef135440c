// A stop request reaches the program's stop callback on a thread of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/process/stop_request.h"

namespace {

TEST(StopRequest, TerminationSignalCallsTheStopOnceAndLeavesTheProcessRunning) {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  std::thread::id caller;
  tqv::process::OnStopRequest([&] {
    std::lock_guard lock(mu);
    ++calls;
    caller = std::this_thread::get_id();
    cv.notify_all();
  });
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_NE(caller, std::this_thread::get_id());
}

}  // namespace
