// A program whose broker ends joins the next one with what it had: its
// windows under the same handles (every program finds and reaches them),
// its watches (a watched window that does not come back is told of once the
// next broker's re-joining time is over), and its registered names with the
// same numbers. The broker here runs on a thread of the test and ends as a
// killed one would; another process is a raw connection to the broker.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/session/window_watch.h"

namespace tqv::session::testing {
namespace {

constexpr UINT kWatchedGone = WM_APP + 9;

class RejoinTest : public SessionTest {
 protected:
  static HWND Make(const char* title, HWND parent = nullptr, DWORD style = WS_OVERLAPPED) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RejoinTest";
    EnsureClassRegistered(wc);
    return CreateWindowExA(0, "RejoinTest", title, style, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(RejoinTest, WindowsComeBackUnderTheirHandlesWithTheirState) {
  HWND top = Make("Rejoin Top");
  HWND child = Make("Rejoin Child", top, WS_CHILD | WS_VISIBLE);
  HWND hidden = Make("Rejoin Message Only", HWND_MESSAGE, 0);
  ASSERT_TRUE(top && child && hidden);
  ShowWindow(top, SW_SHOW);
  SetWindowTextA(top, "Rejoin Top Renamed");

  EndInProcessBrokerForTests();
  // Another process of the next broker's session sees them as they were.
  RawConnection other;
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other.Title(HwndNumber(top)), std::optional<std::string>("Rejoin Top Renamed"));
  EXPECT_EQ(other.Title(HwndNumber(child)), std::optional<std::string>("Rejoin Child"));
  EXPECT_EQ(other.Title(HwndNumber(hidden)), std::optional<std::string>("Rejoin Message Only"));
  EXPECT_EQ(FindWindowA(nullptr, "Rejoin Top Renamed"), top);
  EXPECT_EQ(FindWindowA(nullptr, "Rejoin Message Only"), nullptr) << "message-only windows stay out of searches";
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(GetParent(child), top);
  // Their state goes on being published; new windows get new handles.
  SetWindowTextA(top, "After");
  EXPECT_EQ(other.Title(HwndNumber(top)), std::optional<std::string>("After"));
  const HWND later = Make("Later");
  ASSERT_NE(later, nullptr);
  EXPECT_NE(later, top);
  EXPECT_NE(later, child);
  EXPECT_NE(later, hidden);
  // Another process cannot claim a handle of this one's.
  ASSERT_TRUE(other.CreateReserved(HwndNumber(top)));
  EXPECT_TRUE(other.Closed());
  EXPECT_EQ(FindWindowA(nullptr, "After"), top);
}

TEST_F(RejoinTest, WatchesComeBackAndAWindowThatDoesNotIsToldOfWhenTheRejoiningTimeIsOver) {
  HWND notify = Make("Watcher", HWND_MESSAGE, 0);
  HWND mine = Make("Mine", HWND_MESSAGE, 0);
  RawConnection peer;  // ends with the broker, and does not join the next
  ASSERT_TRUE(peer.ok());
  const HWND theirs = HwndFromNumber(peer.Create());
  ASSERT_TRUE(notify && mine && theirs);
  ASSERT_TRUE(NotifyWhenWindowGone(theirs, notify, kWatchedGone));
  ASSERT_TRUE(NotifyWhenWindowGone(mine, notify, kWatchedGone));

  EndInProcessBrokerForTests();
  ASSERT_TRUE(IsWindow(mine));
  EXPECT_EQ(WindowsToldGone(notify, kWatchedGone, 10000, true), std::vector<HWND>{theirs});
  // The window that came back is still watched.
  DestroyWindow(mine);
  EXPECT_EQ(WindowsToldGone(notify, kWatchedGone, 5000, true), std::vector<HWND>{mine});
}

TEST_F(RejoinTest, RegisteredNamesKeepTheirNumbersAndNewNamesGetNewOnes) {
  const UINT first = RegisterWindowMessageA("Rejoin Name");
  ASSERT_NE(first, 0u);
  EndInProcessBrokerForTests();
  const UINT other = RegisterWindowMessageA("Another Name");
  EXPECT_NE(other, first);
  EXPECT_EQ(RegisterWindowMessageA("rejoin name"), first);
}

// Windows made without pause on two other threads (top-level and child
// windows) while the broker ends again and again are each made and known
// under their handles: a window whose handle was set aside by a broker that
// ended before it was announced is taken by the next one, and the program
// is never dropped for it (one connection for each broker, no more).
TEST_F(RejoinTest, WindowsMadeWhileTheProgramJoinsTheNextBrokerAreAllMadeAndKnown) {
  constexpr int kEnds = 10;
  constexpr int kMakers = 2;
  ASSERT_TRUE(Connect());
  const std::uint64_t connections = ConnectionCount();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<HWND> made;
  size_t sinceEnd = 0;  // made since the broker last ended
  int failed = 0;       // creations that failed
  int makersDone = 0;
  bool stop = false, checked = false;
  auto maker = [&] {
    HWND parent = Make("Maker Parent");
    std::unique_lock lock(mu);
    if (parent == nullptr) ++failed;
    for (bool child = false; !stop; child = !child) {
      // A few dozen ahead of the broker's ends at most, so the test stays small.
      if (sinceEnd >= 50) {
        cv.wait(lock, [&] { return stop || sinceEnd < 50; });
        continue;
      }
      lock.unlock();
      HWND w = child ? Make("Made Meanwhile", parent, WS_CHILD) : Make("Made Meanwhile");
      lock.lock();
      if (w == nullptr) {
        ++failed;
        continue;
      }
      made.push_back(w);
      ++sinceEnd;
      cv.notify_all();
    }
    ++makersDone;
    cv.notify_all();
    // Its windows go when it ends: it waits until they were looked at.
    cv.wait(lock, [&] { return checked; });
  };
  std::vector<std::thread> makers;
  for (int i = 0; i < kMakers; ++i) makers.emplace_back(maker);
  auto madeSinceEnd = [&](size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return sinceEnd >= n; });
  };
  int rounds = 0;
  for (; rounds < kEnds && madeSinceEnd(3); ++rounds) {
    EndInProcessBrokerForTests();  // while the other threads go on making windows
    std::lock_guard lock(mu);
    sinceEnd = 0;
    cv.notify_all();
  }
  const bool madeAfter = madeSinceEnd(3);
  std::vector<size_t> unknown;
  bool looked = false;
  {
    std::unique_lock lock(mu);
    stop = true;
    cv.notify_all();
    cv.wait(lock, [&] { return makersDone == kMakers; });
    RawConnection other;
    looked = other.ok();
    if (looked)
      for (size_t i = 0; i < made.size(); ++i)
        if (other.Title(HwndNumber(made[i])) != std::optional<std::string>("Made Meanwhile")) unknown.push_back(i);
    checked = true;
    cv.notify_all();
  }
  for (std::thread& t : makers) t.join();
  EXPECT_EQ(rounds, kEnds) << "windows were made between the broker's ends";
  EXPECT_TRUE(madeAfter) << "and after the last";
  EXPECT_EQ(failed, 0) << "of " << made.size() + static_cast<size_t>(failed) << " windows";
  EXPECT_EQ(ConnectionCount() - connections, static_cast<std::uint64_t>(kEnds))
      << "connections beyond one for each next broker: the program was dropped";
  ASSERT_TRUE(looked);
  EXPECT_TRUE(unknown.empty()) << unknown.size() << " of " << made.size() << ", the first: " << unknown.front();
}

}  // namespace
}  // namespace tqv::session::testing
