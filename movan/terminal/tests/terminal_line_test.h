#pragma once
// The fixture of the terminal tests: a Movan machine and a line to the
// simulator, its port open, direct waits of 150 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/tests/movan_test_environment.h"

namespace movan::testing {

class TerminalLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    ASSERT_TRUE(rig_.OpenPort());
    MVRun().winDelayDirect = 150;
  }
  // Runs the script and lists the terminal's recordings (two records
  // expected); the requests of both are taken away.
  std::vector<MVTmlRecord> ListedAfter(const std::string& script) {
    rig_.TakeRequests();  // the answer to a last request of a fetch given up has come
    EXPECT_TRUE(rig_.Script(script)) << rig_.error();
    std::vector<MVTmlRecord> list = MVTml_ListRecordings();
    EXPECT_EQ(list.size(), 2u);
    rig_.TakeRequests();
    return list;
  }

  MovanMachine machine_;
  SimulatorRig rig_;
};

}  // namespace movan::testing
