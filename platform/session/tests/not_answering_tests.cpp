// Receivers that do not answer hold nobody else: a broadcast passes over a
// window whose thread has left a message unanswered (wire::kHungMs) and
// waits no longer than that for any window, a send that aborts if hung does
// not wait at all, a caller's own time-out holds, and posts to a process
// that takes nothing are refused once it holds its share, until it reads
// again. The peer that does not answer is a connection that never reads
// (as a stopped process), or a thread of this process that does not look at
// its queue.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/session/wire.h"
#include "platform/testing/wait_until.h"

namespace tqv::session::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT kHello = WM_USER + 21;

std::atomic<int> g_hellos{0};

LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kHello) {
    ++g_hellos;
    return 1;
  }
  return DefWindowProcA(h, m, w, l);
}

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Ends the connection after a while unless called off, so that a broadcast
// that would wait for it for ever fails the test instead of hanging it.
class Watchdog {
 public:
  Watchdog(RawConnection& peer, int ms)
      : thread_([this, &peer, ms] {
          std::unique_lock lock(mu_);
          if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return off_; })) peer.End();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      off_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool off_ = false;
  std::thread thread_;
};

class NotAnsweringTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_TRUE(Connect());
    g_hellos = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "NotAnsweringTest";
    RegisterClassA(&wc);
  }
  static HWND MakeWindow() {
    return CreateWindowExA(0, "NotAnsweringTest", "here", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  }
  // Broadcasts kHello by SendMessage; how long it took (ms).
  static long Broadcast() {
    const auto start = Clock::now();
    SendMessageA(HWND_BROADCAST, kHello, 0, 0);
    return MsSince(start);
  }
};

TEST_F(NotAnsweringTest, ABroadcastPassesOverAProcessThatDoesNotAnswerAndCallersLimitsHold) {
  ASSERT_NE(MakeWindow(), nullptr);
  RawConnection peer;
  ASSERT_TRUE(peer.ok());
  const HWND stopped = HwndFromNumber(peer.Create());
  ASSERT_NE(stopped, nullptr);
  Watchdog watchdog(peer, 15000);

  // The first broadcast waits for it no longer than the bound; this
  // process's window got the message.
  const long first = Broadcast();
  EXPECT_GE(first, wire::kHungMs - 100);
  EXPECT_LT(first, wire::kHungMs + 3000);
  EXPECT_EQ(g_hellos, 1);
  // Its thread has left that message unanswered: passed over at once.
  EXPECT_LT(Broadcast(), wire::kHungMs / 2);
  EXPECT_EQ(g_hellos, 2);
  // A send that aborts if hung does not wait at all; a plain one waits its
  // own time-out.
  DWORD_PTR result = 7;
  auto start = Clock::now();
  EXPECT_FALSE(SendMessageTimeoutA(stopped, kHello, 0, 0, SMTO_ABORTIFHUNG, 60000, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_LT(MsSince(start), wire::kHungMs / 2);
  start = Clock::now();
  EXPECT_FALSE(SendMessageTimeoutA(stopped, kHello, 0, 0, SMTO_NORMAL, 200, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_GE(MsSince(start), 190);

  // A second window that does not answer, not yet known as such: a
  // broadcast's caller with a shorter time-out than the bound waits that
  // long for it at most.
  RawConnection other;
  ASSERT_TRUE(other.ok());
  ASSERT_NE(other.Create(), 0u);
  start = Clock::now();
  EXPECT_TRUE(SendMessageTimeoutA(HWND_BROADCAST, kHello, 0, 0, SMTO_NORMAL, 300, &result));
  EXPECT_LT(MsSince(start), wire::kHungMs);
  EXPECT_EQ(g_hellos, 3);
}

TEST_F(NotAnsweringTest, AThreadOfThisProcessThatDoesNotLookAtItsQueueIsPassedOverUntilItDoes) {
  std::atomic<bool> made{false}, serving{false};
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> tid{0};
  std::thread still([&] {
    tid = GetCurrentThreadId();
    MakeWindow();
    made = true;
    // Not looking at its queue (for 15 s at most, so that a broadcast that
    // would wait for it for ever fails the test instead of hanging it).
    WaitForSingleObject(release, 15000);
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
      if (m.message == WM_USER) serving = true;
      DispatchMessageA(&m);
    }
  });
  while (!made) std::this_thread::yield();
  const long first = Broadcast();
  EXPECT_LT(first, wire::kHungMs + 3000);
  EXPECT_LT(Broadcast(), wire::kHungMs / 2);
  EXPECT_EQ(g_hellos, 0);
  // Once it looks at its queue again, it gets broadcasts.
  SetEvent(release);
  while (!serving) std::this_thread::yield();
  Broadcast();
  EXPECT_EQ(g_hellos, 1);
  PostThreadMessageA(tid, WM_QUIT, 0, 0);
  still.join();
  CloseWaitableHandle(release);
}

// A thread busy for 3 s is not yet one that does not answer (5 s, as on a
// desktop): a broadcast waits for it and it gets the message; one still busy
// when the broadcast has passed it over (after 5 s) never gets it.
TEST_F(NotAnsweringTest, AThreadBusyForThreeSecondsGetsABroadcastAndOneBusyForSixIsPassedOverForGood) {
  for (const bool passedOver : {false, true}) {
    g_hellos = 0;
    std::atomic<bool> made{false}, served{false};
    std::atomic<DWORD> tid{0};
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE broadcastEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread busy([&] {
      tid = GetCurrentThreadId();
      MakeWindow();
      made = true;
      WaitForSingleObject(go, 15000);
      // Busy, not looking at its queue: for 3 s (how long is what is tested),
      // or until the broadcast is over.
      if (passedOver) WaitForSingleObject(broadcastEnded, 15000);
      else std::this_thread::sleep_for(std::chrono::seconds(3));
      PostMessageA(nullptr, WM_USER, 0, 0);
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_USER) served = true;
        DispatchMessageA(&m);
      }
    });
    while (!made) std::this_thread::yield();
    SetEvent(go);
    Broadcast();
    SetEvent(broadcastEnded);
    // Once it has looked at its queue, it has what it was going to get.
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return served.load(); }, 15000));
    EXPECT_EQ(g_hellos, passedOver ? 0 : 1) << (passedOver ? "passed over" : "busy for 3 s");
    PostThreadMessageA(tid, WM_QUIT, 0, 0);
    busy.join();
    CloseWaitableHandle(go);
    CloseWaitableHandle(broadcastEnded);
  }
}

TEST_F(NotAnsweringTest, PostsToAProcessThatTakesNothingAreRefusedUntilItReadsAgain) {
  RawConnection peer;
  ASSERT_TRUE(peer.ok());
  const HWND stopped = HwndFromNumber(peer.Create());
  ASSERT_NE(stopped, nullptr);
  int accepted = 0;
  DWORD error = 0;
  for (const auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
    if (!PostMessageA(stopped, WM_USER, static_cast<WPARAM>(accepted), 0)) {
      error = GetLastError();
      break;
    }
    ++accepted;
  }
  ASSERT_EQ(error, ERROR_NOT_ENOUGH_QUOTA) << accepted << " posts were taken";
  // What waits for it is bounded: a socket's buffer and a megabyte at most.
  EXPECT_LT(accepted, 40000);
  EXPECT_FALSE(PostMessageA(stopped, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // Once it has read, it has every post that was taken, and takes more.
  EXPECT_EQ(peer.Drain(), accepted);
  EXPECT_TRUE(PostMessageA(stopped, WM_USER, 0, 0));
  EXPECT_EQ(peer.Drain(), 1);
}

}  // namespace
}  // namespace tqv::session::testing
