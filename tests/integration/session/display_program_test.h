#pragma once
// A test of a program on the tests' own X display, used as a person would
// (the remote client, xdotool): skipped without a display; the session
// broker runs out of process with a short idle time; the program started as
// child_ is killed at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/session/session.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_test_display.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/process_helper.h"

namespace tqv::testing {

class DisplayProgramTest : public ::testing::Test {
 protected:
  // A derived SetUp calls this first and returns when IsSkipped().
  void SetUp() override {
    if (!XDisplayEnvironment::SkipReason().empty()) GTEST_SKIP() << XDisplayEnvironment::SkipReason();
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
  }
  void TearDown() override {
    if (child_) child_->Kill();
    child_.reset();
    tqv::session::ResetForTests();
  }

  FreshMachine machine_;
  tqv::ui::remote::Client client_;
  std::unique_ptr<tqv::session::testing::Child> child_;
};

}  // namespace tqv::testing
