// The window of unattended work: not made when the work ends within the
// grace time, made on a thread of its own when it lasts, served while the
// work goes on and closed on that same thread when it ends.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/session/late_window.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/testing/wait_until.h"

namespace tqv::session::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStart = LateWindowSession::kStartSession;

class LateWindowTest : public SessionTest {
 protected:
  // The class goes with the session each test ends (ResetForTests), so
  // every test registers it anew.
  void SetUp() override {
    SessionTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "LateWindowTest";
    RegisterClassA(&wc);
  }
  // Makes and closes the window titled "Late work" on whichever thread runs them.
  bool Open() {
    opened_++;
    openThread_ = GetCurrentThreadId();
    window_ = CreateWindowExA(0, "LateWindowTest", "Late work", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
    return window_ != nullptr;
  }
  void Close() {
    closed_++;
    closeThread_ = GetCurrentThreadId();
    DestroyWindow(window_);
  }
  std::atomic<int> opened_{0}, closed_{0};
  std::atomic<DWORD> openThread_{0}, closeThread_{0};
  HWND window_ = nullptr;
};

TEST_F(LateWindowTest, WorkThatEndsWithinTheGraceTimeMakesNoWindowAndDoesNotWaitForIt) {
  constexpr auto kGrace = 10s;
  const auto start = std::chrono::steady_clock::now();
  {
    LateWindow late([this] { return Open(); }, [this] { Close(); }, kStart, kGrace);
    late.End();
  }
  // The end is at once, not when the grace time is over.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kGrace / 2);
  EXPECT_EQ(opened_, 0);
  EXPECT_EQ(closed_, 0);
}

TEST_F(LateWindowTest, WorkThatLastsHasItsWindowUntilItEnds) {
  LateWindow late([this] { return Open(); }, [this] { Close(); }, kStart, 20ms);
  ASSERT_TRUE(tqv::testing::WaitUntil([] { return FindWindowA(nullptr, "Late work") != nullptr; }));
  const HWND hwnd = FindWindowA(nullptr, "Late work");
  // Its thread answers what is sent to it while the work goes on.
  char title[32] = {};
  EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 9);
  EXPECT_STREQ(title, "Late work");
  EXPECT_NE(openThread_.load(), GetCurrentThreadId());
  late.End();
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(closeThread_.load(), openThread_.load());
  EXPECT_EQ(FindWindowA(nullptr, "Late work"), nullptr);
  late.End();  // a second end does nothing
  EXPECT_EQ(closed_, 1);
}

TEST_F(LateWindowTest, WithoutAWindowTheWorkStillEnds) {
  LateWindow late([this] { opened_++; return false; }, [this] { Close(); }, kStart, 1ms);
  ASSERT_TRUE(tqv::testing::WaitUntil([this] { return opened_ == 1; }));
  late.End();
  EXPECT_EQ(closed_, 0);
}

// Work whose process ends next does not wait for a window still being made
// (a session slow to start or to answer); its thread closes the window once
// made. A window already made is closed before the end returns.
TEST_F(LateWindowTest, AnEndForExitDoesNotWaitForAWindowStillBeingMade) {
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<bool> making{false};
  LateWindow late(
      [this, answered, &making] {
        making = true;
        answered.wait();
        return Open();
      },
      [this] { Close(); }, kStart, 1ms);
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return making.load(); }));
  auto ended = std::async(std::launch::async, [&] { return late.EndForExit(); });
  const bool endedAtOnce = ended.wait_for(10s) == std::future_status::ready;
  answer.set_value();
  ASSERT_TRUE(endedAtOnce);
  EXPECT_FALSE(ended.get());
  ASSERT_TRUE(tqv::testing::WaitUntil([this] { return closed_ == 1; }));
  EXPECT_EQ(closeThread_.load(), openThread_.load());
  EXPECT_TRUE(tqv::testing::WaitUntil([] { return FindWindowA(nullptr, "Late work") == nullptr; }));

  LateWindow made([this] { return Open(); }, [this] { Close(); }, kStart, 1ms);
  ASSERT_TRUE(tqv::testing::WaitUntil([] { return FindWindowA(nullptr, "Late work") != nullptr; }));
  SendMessageA(FindWindowA(nullptr, "Late work"), WM_NULL, 0, 0);  // answered once its thread serves it
  EXPECT_TRUE(made.EndForExit());
  EXPECT_EQ(closed_, 2);
  EXPECT_EQ(FindWindowA(nullptr, "Late work"), nullptr);
}

// A window that goes only into a session that runs: where none runs, no
// window, no thread and no session are made; where one runs, the window is
// made in it.
TEST_F(LateWindowTest, AWindowForARunningSessionOnlyStartsNoneAndJoinsOneThatRuns) {
  {
    LateWindow late([this] { return Open(); }, [this] { Close(); }, LateWindowSession::kRunningSessionOnly, 0ms);
    EXPECT_TRUE(late.EndForExit());
  }
  EXPECT_EQ(opened_, 0);
  EXPECT_FALSE(SessionRuns());
  EXPECT_FALSE(IsConnected());

  ASSERT_TRUE(Connect());  // a caller's session
  LateWindow late([this] { return Open(); }, [this] { Close(); }, LateWindowSession::kRunningSessionOnly, 0ms);
  ASSERT_TRUE(tqv::testing::WaitUntil([] { return FindWindowA(nullptr, "Late work") != nullptr; }));
  late.End();
  EXPECT_EQ(closed_, 1);
}

}  // namespace
}  // namespace tqv::session::testing
