// The sink's wait for CommReady: it serves the thread's messages, ends on the
// event, gives up after its time, and leaves WM_QUIT for the thread's loop.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/com/apartment.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "qmdvkx700/RelaySink.h"

namespace {

using tqv::com::ComPtr;

qmd::CSink* g_sink = nullptr;
int g_ticks = 0;

void FireOnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ++g_ticks;
  KillTimer(nullptr, id);
  if (g_sink) g_sink->CommReady();
}

class RelaySinkTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(qmd::CSink::CreateSink(sink_.Put()), S_OK);
    ASSERT_NE(sink_->Window(), nullptr);
  }
  void TearDown() override {
    g_sink = nullptr;
    sink_.Reset();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CoUninitialize();
  }
  ComPtr<qmd::CSink> sink_;
};

TEST_F(RelaySinkTest, NotBusyReturnsAtOnce) {
  sink_->SetWaitTimeout(0);
  EXPECT_EQ(sink_->WaitForCommReady(), S_OK);
}

TEST_F(RelaySinkTest, ServesMessagesUntilCommReady) {
  g_sink = sink_.Get();
  g_ticks = 0;
  sink_->MarkBusy();
  SetTimer(nullptr, 0, 20, FireOnTimer);
  EXPECT_EQ(sink_->WaitForCommReady(), S_OK);
  EXPECT_EQ(g_ticks, 1);
  EXPECT_FALSE(sink_->IsBusy());
}

TEST_F(RelaySinkTest, GivesUpAfterItsTime) {
  sink_->SetWaitTimeout(60);
  sink_->MarkBusy();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sink_->WaitForCommReady(), qmd::CSink::kWaitExpired);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(50));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(RelaySinkTest, QuitEndsTheWaitAndStaysQueued) {
  sink_->SetWaitTimeout(5000);
  sink_->MarkBusy();
  PostQuitMessage(7);
  EXPECT_EQ(sink_->WaitForCommReady(), qmd::CSink::kWaitQuit);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

// The window core's reset at a test's end takes the sink's window class
// along: a sink made after it (in the next test) has its window again.
TEST_F(RelaySinkTest, ASinkMadeAfterTheWindowCoresResetHasItsWindow) {
  sink_.Reset();
  tqv::session::ResetForTests();
  ComPtr<qmd::CSink> again;
  ASSERT_EQ(qmd::CSink::CreateSink(again.Put()), S_OK);
  EXPECT_NE(again->Window(), nullptr);
}

}  // namespace
