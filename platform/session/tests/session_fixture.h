#pragma once
// Each test gets a fresh machine and a session broker on a thread of the
// test process; everything is torn down after the test.
#include <gtest/gtest.h>

#include <vector>

#include "platform/session/messages.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::session::testing {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { UseInProcessBroker(true); }
  void TearDown() override { ResetForTests(); }
  tqv::testing::FreshMachine machine_;
};

// A socket connected to this session's broker, for a test client that
// speaks frames itself; -1 when the broker cannot be reached.
int ConnectRawToBroker();

// The windows the watcher `notify` was told are gone (`message`, wParam the
// window), taken from its queue for ms, or until the first when untilFirst.
std::vector<HWND> WindowsToldGone(HWND notify, UINT message, int ms, bool untilFirst = false);

}  // namespace tqv::session::testing
