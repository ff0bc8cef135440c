#pragma once
// Each test gets a fresh machine, a session broker on a thread of the test
// process and an automation script; whatever the script did not expect
// fails the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/automation.h"

namespace tqv::ui::testing {

// Ends the automation script; whatever it did not expect fails the test.
inline void EndAutomationScript() {
  std::vector<std::string> problems = automation::End();
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    automation::Begin();
  }
  void TearDown() override {
    EndAutomationScript();
    tqv::session::ResetForTests();
  }
  tqv::testing::FreshMachine machine_;
};

}  // namespace tqv::ui::testing
