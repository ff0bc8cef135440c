// The debugger output goes to the capture and to the file the environment names, unchanged.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/log/debug_output.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace tqv::log {
namespace {

TEST(DebugOutput, TextsReachCaptureAndFileAsTheyAre) {
  tqv::testing::FreshMachine machine;
  std::string file = (machine.root() / "debug.txt").string();
  ::setenv("TQV_DEBUG_OUTPUT", file.c_str(), 1);
  std::string captured;
  SetDebugOutputCapture([&](std::string_view t) { captured += t; });
  OutputDebugStringA("ProtInit()\r\n");
  OutputDebugStringA("100% %s %n\r\n");
  SetDebugOutputCapture(nullptr);
  OutputDebugStringA("after\r\n");
  ::unsetenv("TQV_DEBUG_OUTPUT");
  OutputDebugStringA("nowhere\r\n");
  EXPECT_EQ(captured, "ProtInit()\r\n100% %s %n\r\n");
  EXPECT_EQ(tqv::testing::ReadFile(file), "ProtInit()\r\n100% %s %n\r\nafter\r\n");
}

}  // namespace
}  // namespace tqv::log
