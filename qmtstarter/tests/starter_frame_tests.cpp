// QmtStarter's frame in-process: what it does with a command line handed over
// once it has ended.
#include <gtest/gtest.h>

#include <vector>

#include "QmtStart/starterlib/StarterMessages.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/ui.h"
#include "qmtstarter/QMTStarterFrame.h"

namespace qmtstarter {
namespace {

class StarterFrameTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
  }
  void TearDown() override { tqv::session::ResetForTests(); }

  // Runs what waits in the thread's queue now (what the hand-over may have posted).
  static void ServeQueued() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
};

// The frame has ended (its last command reported, the program on its way
// out): a command line handed over now is not taken (answer 0, no worker, the
// atom left to the second start), so the second start runs it itself once
// this process is gone instead of a command begun in a process that ends.
TEST_F(StarterFrameTest, AFrameThatHasEndedDoesNotTakeAHandedOverCommand) {
  std::vector<int> ends;
  CQMTStarterFrame frame([&](int code) { ends.push_back(code); });
  ASSERT_TRUE(frame.Create());
  frame.Dispatch("Nothing to do");  // no verb of ours: the frame ends with 1
  ASSERT_EQ(ends, std::vector<int>{kExitFailed});

  const char text[] = "Delete ID9;VKx700;";
  const ATOM atom = GlobalAddAtomA(text);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(SendMessageA(frame.Window(), starter::WM_QMT_NEW_STARTER, 0, static_cast<LPARAM>(atom) << 16), 0);
  EXPECT_EQ(frame.Running(), 0u) << "a command was started after the end";
  EXPECT_EQ(GlobalFindAtomA(text), atom) << "the atom stays the second start's";
  GlobalDeleteAtom(atom);
  ServeQueued();
  EXPECT_EQ(frame.Running(), 0u) << "a command was started from the queue after the end";
  EXPECT_EQ(ends, std::vector<int>{kExitFailed});
}

}  // namespace
}  // namespace qmtstarter
