// A window is told when another one is gone: destroyed in this process,
// gone with its process (a connection that closes without a word), or not
// a window at all when the watch is asked for. Watches end with the window
// that asked, and a second ask for the same pair is one watch.
#include <chrono>
#include <vector>

#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/session/window_watch.h"

namespace tqv::session::testing {
namespace {

constexpr UINT kGone = WM_APP + 7;

class WindowWatchTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_TRUE(Connect());
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WindowWatchTest";
    RegisterClassA(&wc);
  }
  static HWND Make(HWND parent = HWND_MESSAGE) {
    return CreateWindowExA(0, "WindowWatchTest", "", 0, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(WindowWatchTest, AWindowDestroyedHereIsToldOnceAndOnlyToItsWatcher) {
  HWND notify = Make(), other = Make(), watched = Make();
  ASSERT_TRUE(notify && other && watched);
  ASSERT_TRUE(NotifyWhenWindowGone(watched, notify, kGone));
  ASSERT_TRUE(NotifyWhenWindowGone(watched, notify, kGone));  // the same watch
  EXPECT_TRUE(WindowsToldGone(notify, kGone, 200).empty()) << "nothing while it lives";
  ASSERT_TRUE(DestroyWindow(watched));
  EXPECT_EQ(WindowsToldGone(notify, kGone, 300), std::vector<HWND>{watched});
  EXPECT_TRUE(WindowsToldGone(other, kGone, 50).empty());
}

TEST_F(WindowWatchTest, AWindowOfAProcessThatEndsWithoutAWordIsTold) {
  RawConnection peer;
  ASSERT_TRUE(peer.ok());
  HWND watched = HwndFromNumber(peer.Create());
  ASSERT_TRUE(watched);
  HWND notify = Make();
  ASSERT_TRUE(NotifyWhenWindowGone(watched, notify, kGone));
  EXPECT_TRUE(WindowsToldGone(notify, kGone, 200).empty());
  peer.End();
  EXPECT_EQ(WindowsToldGone(notify, kGone, 2000), std::vector<HWND>{watched});
}

TEST_F(WindowWatchTest, AHandleThatIsNoWindowIsToldAtOnce) {
  HWND notify = Make();
  HWND gone = Make();
  ASSERT_TRUE(DestroyWindow(gone));
  ASSERT_TRUE(NotifyWhenWindowGone(gone, notify, kGone));
  EXPECT_EQ(WindowsToldGone(notify, kGone, 500), std::vector<HWND>{gone});
  // Only a window of this process can be told.
  RawConnection peer;
  ASSERT_TRUE(peer.ok());
  EXPECT_FALSE(NotifyWhenWindowGone(notify, HwndFromNumber(peer.Create()), kGone));
}

TEST_F(WindowWatchTest, AWatchEndsWithTheWindowThatAsked) {
  HWND first = Make(), second = Make(), watched = Make();
  ASSERT_TRUE(NotifyWhenWindowGone(watched, first, kGone));
  ASSERT_TRUE(NotifyWhenWindowGone(watched, second, kGone));
  ASSERT_TRUE(DestroyWindow(first));
  ASSERT_TRUE(DestroyWindow(watched));
  EXPECT_EQ(WindowsToldGone(second, kGone, 300), std::vector<HWND>{watched});
}

}  // namespace
}  // namespace tqv::session::testing
