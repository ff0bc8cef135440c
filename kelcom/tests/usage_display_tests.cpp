// Kelcom started by a person on an X11 display (an Xvfb of the test's own)
// with a command line it does not know: the usage box appears, Kelcom's
// internal frame window never shows.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_server.h"

namespace {

class KelcomOnDisplay : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    if (!tqv::testing::StartXvfb(&server_, &skip_)) GTEST_SKIP() << skip_;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      tqv::testing::Reap(pid_, true);
    }
    tqv::testing::StopXServer(&server_);
  }
  tqv::testing::XServer server_;
  std::string skip_;
  pid_t pid_ = -1;
};

TEST_F(KelcomOnDisplay, TheUsageBoxShowsWithoutTheInternalFrame) {
  pid_ = tqv::testing::Spawn({"env", "DISPLAY=" + server_.display, "TQV_DISPLAY=x11",
                              (tqv::testing::BuildBin() / "Kelcom").string()});
  ASSERT_GT(pid_, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool box = false;
  while (!(box = tqv::testing::ShowsTopLevelNamed(server_.display, "ERROR in Kelcom (main)")) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(box) << "the usage box did not appear";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a late frame would show by now
  EXPECT_FALSE(tqv::testing::ShowsTopLevelNamed(server_.display, "Kelcom 1914DC67-EAB6-11d3-82FE-00508B32C32F"));
}

}  // namespace
