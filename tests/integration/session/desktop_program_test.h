#pragma once
// A test of programs at a person's desktop: DisplayProgramTest on the tests'
// own X display, once without a window manager and once under openbox as a
// person's desktop has it (parameter true; skipped without openbox).
//   INSTANTIATE_TEST_SUITE_P(Desktop, MyTest, ::testing::Values(false, true), tqv::testing::DesktopName);
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/x_window_manager.h"
#include "tests/integration/session/display_program_test.h"

namespace tqv::testing {

class DesktopProgramTest : public DisplayProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A derived SetUp calls this first and returns when IsSkipped().
  void SetUp() override {
    DisplayProgramTest::SetUp();
    if (IsSkipped()) return;
    std::string why;
    if (UnderWindowManager() && !StartDesktopWindowManager(Display(), machine_.root(), &wm_, &why)) GTEST_SKIP() << why;
  }
  void TearDown() override {
    DisplayProgramTest::TearDown();
    StopWindowManager(&wm_);
  }
  static bool UnderWindowManager() { return GetParam(); }
  static const std::string& Display() { return XDisplayEnvironment::Server().display; }

  WindowManager wm_;
};

inline std::string DesktopName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "UnderOpenbox" : "WithoutWindowManager";
}

}  // namespace tqv::testing
