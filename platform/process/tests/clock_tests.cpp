#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process/process.h"

namespace {

TEST(Clock, TickCountWrapsAt32Bits) {
  tqv::process::SetTickCountOffsetForTesting(0);
  DWORD raw = GetTickCount();
  tqv::process::SetTickCountOffsetForTesting(0xFFFFFFF0u - raw);
  DWORD before = GetTickCount();
  EXPECT_GE(before, 0xFFFFFFF0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  DWORD after = GetTickCount();
  tqv::process::SetTickCountOffsetForTesting(0);
  EXPECT_LT(after, 1000u);  // wrapped
  DWORD elapsed = after - before;  // unsigned difference still right
  EXPECT_GE(elapsed, 40u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(Clock, LocalAndSystemTimeAreSane) {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_GE(utc.wYear, 2024);
  EXPECT_GE(utc.wMonth, 1);
  EXPECT_LE(utc.wMonth, 12);
  EXPECT_LE(utc.wHour, 23);
  EXPECT_GE(local.wYear, 2024);
  EXPECT_LE(local.wDayOfWeek, 6);
}

}  // namespace
