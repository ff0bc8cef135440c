// Child windows are made with handles the broker set aside for their
// process and announced without a reply; the broker takes such a window only
// from the connection it set the handle aside for. Seen from a raw client on
// the broker's socket, the session knows a child window and its later state
// as soon as the call that made or changed it has returned.
#include <algorithm>
#include <optional>
#include <string>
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
  // Another connection's handle, or one used already, ends the connection that claims it.
  ASSERT_TRUE(other.CreateReserved(handles[1]));
  EXPECT_TRUE(other.Closed());
  EXPECT_EQ(owner.Title(handles[1]), std::nullopt);
  RawConnection again;
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(owner.CreateReserved(handles[0]));
  EXPECT_TRUE(owner.Closed());
  EXPECT_EQ(again.Title(handles[0]), std::nullopt) << "its windows went with it";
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

}  // namespace
}  // namespace tqv::session::testing
