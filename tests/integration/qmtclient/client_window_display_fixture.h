#pragma once
// The parameter setting window on the X11 display of the test program's
// own (registered by client_display_tests.cpp); skipped where there is none.
#include "client_window_fixture.h"
#include "platform/testing/x_test_display.h"

namespace qmtclient_process {

class ClientWindowDisplayTest : public ClientWindowTest {
 protected:
  void SetUp() override {
    if (!tqv::testing::XDisplayEnvironment::SkipReason().empty())
      GTEST_SKIP() << tqv::testing::XDisplayEnvironment::SkipReason();
    ClientWindowTest::SetUp();
  }
};

}  // namespace qmtclient_process
