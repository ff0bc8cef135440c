/*
 * Tests ParallelFor in a real process. Every index runs once even when pieces call ParallelFor
 * themselves. A one-core affinity makes the caller run every piece in order. Threads appear only
 * as calls can use them, and a throwing piece does not stop the others.
 */
#include "platform/base/thread_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using tqv::base::ParallelFor;
using tqv::base::UsableCores;

TEST(ThreadPool, EveryPieceRunsOnceAndNestedCallsFinish) {
  for (size_t count : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<long> inner{0};
    ParallelFor(count, [&](size_t i) {
      runs[i].fetch_add(1);
      // Each piece adds 1 + 2 + 3 = 6, so the total must be count * 6.
      ParallelFor(3, [&](size_t j) { inner.fetch_add(static_cast<long>(j) + 1); });
    });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
    EXPECT_EQ(inner.load(), static_cast<long>(count) * 6);
  }
}

TEST(ThreadPool, OneCoreRunsEverythingInTheCallerInOrder) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &one);
      break;
    }
  // Pins the process to the first CPU it may use, so UsableCores must follow the current affinity.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableCores(), 1);
  std::vector<size_t> order;
  std::vector<std::thread::id> threads;
  ParallelFor(50, [&](size_t i) {
    order.push_back(i);
    threads.push_back(std::this_thread::get_id());
  });
  // Restored before any ASSERT can leave the test early with the process still pinned.
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
  ASSERT_EQ(order.size(), 50u);
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads[i], std::this_thread::get_id());
  }
  EXPECT_EQ(UsableCores(), CPU_COUNT(&old));
}

int ThreadsOfThisProcess() {
  int n = 0;
  // Each entry of /proc/self/task is one thread of the process.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A call with few pieces makes no more threads than it can use, however
// many cores there are (each thread costs its start and its stack); a later
// call with more pieces makes the ones it can use.
TEST(ThreadPool, ThreadsAreMadeOnlyAsCallsCanUseThem) {
  // With fewer cores the thread counts below could not show the limits.
  if (UsableCores() < 4) GTEST_SKIP() << "needs at least 4 usable cores";
  // In a process of its own, where no call has made the pool yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A child process starts without pool threads made by earlier tests; the threadsafe style runs
  // it from a fresh start of the test binary.
  EXPECT_EXIT(
      {
        auto settled = [] {
          // Gives the threads a call started time to appear before they are counted.
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          return ThreadsOfThisProcess();
        };
        const int before = ThreadsOfThisProcess();
        std::atomic<int> ran{0};
        ParallelFor(2, [&](size_t) { ran.fetch_add(1); });
        const int afterTwo = settled();
        ParallelFor(3, [&](size_t) { ran.fetch_add(1); });
        const int afterThree = settled();
        ParallelFor(2, [&](size_t) { ran.fetch_add(1); });
        const int afterTwoAgain = settled();
        const bool ok = ran.load() == 7 && afterTwo <= before + 1 && afterThree <= before + 2 &&
                        afterTwoAgain == afterThree;
        std::fprintf(stderr, "threads %d, %d, %d, %d\n", before, afterTwo, afterThree, afterTwoAgain);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadPool, TheFirstFailureComesBackAfterAllPiecesRan) {
  std::atomic<int> ran{0};
  EXPECT_THROW(ParallelFor(200,
                           [&](size_t i) {
                             ran.fetch_add(1);
                             // Pieces 7, 57, 107 and 157 throw, yet the count must still reach 200
                             // and only one exception may come back.
                             if (i % 50 == 7) throw std::runtime_error("piece failed");
                           }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 200);
  // The pool still works afterwards.
  std::atomic<int> again{0};
  ParallelFor(100, [&](size_t) { again.fetch_add(1); });
  EXPECT_EQ(again.load(), 100);
}

}  // namespace
