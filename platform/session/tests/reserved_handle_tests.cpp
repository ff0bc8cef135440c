// Windows are made with handles the broker set aside for their process and
// are in the process's table before the broker hears of them; the broker
// takes such a window only from the connection it set the handle aside for.
// Seen from a raw client on the broker's socket, the session knows a child
// window and its later state as soon as the call that made or changed it has
// returned; a window that another thread finds the moment it is announced
// takes what is sent to it.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"

namespace tqv::session::testing {
namespace {

class ReservedHandleTest : public SessionTest {};

TEST_F(ReservedHandleTest, AHandleSetAsideIsTakenOnlyFromItsOwnConnection) {
  ASSERT_TRUE(Connect());
  RawConnection owner, other;
  ASSERT_TRUE(owner.ok() && other.ok());
  const auto handles = owner.Reserve(3);
  ASSERT_EQ(handles.size(), 3u);
  // Handed out to nobody else meanwhile.
  const std::uint64_t plain = other.Create();
  ASSERT_NE(plain, 0u);
  for (std::uint64_t h : handles) EXPECT_NE(h, plain);

  ASSERT_TRUE(owner.CreateReserved(handles[0]));
  EXPECT_EQ(other.Title(handles[0]), std::optional<std::string>("Reserved")) << "known once the frame was taken in";
  // A handle set aside for another connection, or another's window, ends
  // the connection that claims it.
  ASSERT_TRUE(other.CreateReserved(handles[1]));
  EXPECT_TRUE(other.Closed());
  EXPECT_EQ(owner.Title(handles[1]), std::nullopt);
  RawConnection again;
  ASSERT_TRUE(again.ok());
  const std::uint64_t theirs = again.Create();
  ASSERT_NE(theirs, 0u);
  ASSERT_TRUE(owner.CreateReserved(theirs));
  EXPECT_TRUE(owner.Closed());
  EXPECT_EQ(again.Title(handles[0]), std::nullopt) << "its windows went with it";
  EXPECT_EQ(again.Title(theirs), std::optional<std::string>("Raw"));
}

// A broker that follows another one of the same session (the first was
// killed, or ended) hands out no handle the first one handed out or set
// aside: a handle of the old session never names a window of the new one.
TEST_F(ReservedHandleTest, ABrokerThatFollowsAnotherHandsOutNoneOfItsHandles) {
  std::vector<std::uint64_t> before;
  {
    ASSERT_TRUE(Connect());
    RawConnection first;
    ASSERT_TRUE(first.ok());
    before = first.Reserve(5);
    for (int i = 0; i < 5; ++i) before.push_back(first.Create());
  }
  ASSERT_EQ(before.size(), 10u);
  ResetForTests();  // the broker ends
  UseInProcessBroker(true);
  ASSERT_TRUE(Connect());
  RawConnection second;
  ASSERT_TRUE(second.ok());
  std::vector<std::uint64_t> after = second.Reserve(5);
  for (int i = 0; i < 5; ++i) after.push_back(second.Create());
  ASSERT_EQ(after.size(), 10u);
  for (std::uint64_t h : after) {
    EXPECT_NE(h, 0u);
    EXPECT_EQ(std::count(before.begin(), before.end(), h), 0) << h;
    EXPECT_GT(h, *std::max_element(before.begin(), before.end()));
  }
}

// A program may take a handle set aside by its broker just before that
// broker ends and announce the window only to the next one: that broker
// takes it as a window of an earlier broker (as it takes the windows a
// program brings back), also when it has it already, and still refuses it
// to anyone else.
TEST_F(ReservedHandleTest, AHandleSetAsideByAnEarlierBrokerIsTakenWhenItsWindowIsAnnouncedToTheNext) {
  ASSERT_TRUE(Connect());
  std::vector<std::uint64_t> handles;
  {
    RawConnection before;
    ASSERT_TRUE(before.ok());
    handles = before.Reserve(2);
  }
  ASSERT_EQ(handles.size(), 2u);
  ResetForTests();  // the broker ends; the next one follows it
  UseInProcessBroker(true);
  ASSERT_TRUE(Connect());
  RawConnection owner, other;
  ASSERT_TRUE(owner.ok() && other.ok());
  ASSERT_TRUE(owner.CreateReserved(handles[0]));
  EXPECT_EQ(other.Title(handles[0]), std::optional<std::string>("Reserved"));
  ASSERT_TRUE(owner.CreateReserved(handles[0]));  // announced again (it came with a rejoin too)
  EXPECT_EQ(other.Title(handles[0]), std::optional<std::string>("Reserved"));
  ASSERT_TRUE(other.CreateReserved(handles[0]));
  EXPECT_TRUE(other.Closed()) << "another's window is claimed";
  RawConnection look;
  ASSERT_TRUE(look.ok());
  EXPECT_EQ(look.Title(handles[0]), std::optional<std::string>("Reserved"));
  ASSERT_TRUE(owner.CreateReserved(handles[1]));
  EXPECT_EQ(look.Title(handles[1]), std::optional<std::string>("Reserved"));
}

TEST_F(ReservedHandleTest, ChildWindowsAndTheirChangesAreKnownAsSoonAsTheCallsReturn) {
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ReservedHandleTest";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND top = CreateWindowExA(0, "ReservedHandleTest", "Top", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  RawConnection look;
  ASSERT_TRUE(look.ok());
  // More children than one batch of handles.
  std::vector<HWND> children;
  for (int i = 0; i < 100; ++i) {
    const std::string title = "Child " + std::to_string(i);
    HWND c = CreateWindowExA(0, "ReservedHandleTest", title.c_str(), WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(look.Title(HwndNumber(c)), std::optional<std::string>(title));
    children.push_back(c);
  }
  // A title set back to one sent before still reaches the broker.
  HWND c = children.front();
  for (const char* title : {"A", "B", "A"}) {
    ASSERT_TRUE(SetWindowTextA(c, title));
    EXPECT_EQ(look.Title(HwndNumber(c)), std::optional<std::string>(title));
  }
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_EQ(look.Title(HwndNumber(c)), std::nullopt);
}

// A thread that looks for a class's window without pause finds each new one
// of another thread as soon as the broker knows it, and sends to it at once:
// the message waits in the maker's queue until it looks there (as a DDE
// initiate to a server found by its class must), never "no such window".
TEST_F(ReservedHandleTest, AWindowFoundTheMomentItIsAnnouncedTakesWhatIsSentToIt) {
  WNDCLASSA wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_USER ? 7 : DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "FoundAtOnce";
  ASSERT_TRUE(RegisterClassA(&wc));
  constexpr int kRounds = 1000;
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::string> failures;
  std::thread finder([&] {
    HWND last = nullptr;
    while (!stop && answered < kRounds) {
      HWND h = FindWindowA("FoundAtOnce", nullptr);
      if (h == nullptr || h == last) continue;
      last = h;
      DWORD_PTR result = 0;
      if (SendMessageTimeoutA(h, WM_USER, 0, 0, SMTO_NORMAL, 5000, &result) && result == 7) {
        ++answered;
      } else {
        failures.push_back("a send to " + std::to_string(HwndNumber(h)) + " failed, error " +
                           std::to_string(GetLastError()));
        ++answered;  // its maker does not wait for it
      }
    }
  });
  for (int round = 0; round < kRounds && answered == round; ++round) {
    HWND w = CreateWindowExA(0, "FoundAtOnce", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Serves its queue until the finder's send was answered (or failed).
    for (int i = 0; i < 5000 && answered == round; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    ASSERT_TRUE(DestroyWindow(w));
  }
  stop = true;
  finder.join();
  EXPECT_EQ(answered, kRounds);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRounds << ", the first: " << failures.front();
}

}  // namespace
}  // namespace tqv::session::testing
