// Messages whose data crosses by value only when sent (a window's text,
// a copied block, the layer's blob) carry no data when another process
// posts them: the number it posted is not handed to the window as a
// pointer, and nothing points at data that is gone by the time the window
// reads it. Messages of the program's own range come as they were posted.
#include <string>
#include <vector>

#include "platform/session/blob_message.h"
#include "platform/session/queue.h"
#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/testing/wait_until.h"

namespace tqv::session::testing {
namespace {

constexpr UINT kMarker = WM_USER + 9;
std::vector<UINT>* g_came = nullptr;

LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_came != nullptr && (m == WM_SETTEXT || m == WM_GETTEXT || m == WM_COPYDATA || m == kBlobMessage ||
                            m == WM_NOTIFY || m == kMarker))
    g_came->push_back(m);
  return DefWindowProcA(h, m, w, l);
}

class PointerMessagesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_TRUE(Connect());
    g_came = &came_;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "PointerMessagesTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "PointerMessagesTest", "Before", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    g_came = nullptr;
    SessionTest::TearDown();
  }
  // Serves this thread's messages until the marker posted after `post` came.
  bool PostThenMarker(RawConnection& raw, UINT msg, std::uint64_t lParam, std::string_view blob) {
    if (!raw.PostTo(HwndNumber(window_), msg, 0, lParam, blob)) return false;
    if (!raw.PostTo(HwndNumber(window_), kMarker, 0, 0)) return false;
    return tqv::testing::WaitUntil([&] {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      return !came_.empty() && came_.back() == kMarker;
    }, 10000);
  }
  std::vector<UINT> came_;
  HWND window_ = nullptr;
};

TEST_F(PointerMessagesTest, APostOfAMessageCopiedOnlyWhenSentDoesNotReachTheWindow) {
  struct Case {
    const char* what;
    UINT msg;
    std::string blob;
  };
  const std::vector<Case> cases = {
      {"WM_SETTEXT", WM_SETTEXT, "Posted by another program, a text long enough to live on the heap"},
      {"WM_GETTEXT", WM_GETTEXT, ""},
      {"WM_COPYDATA", WM_COPYDATA, std::string(24, 'x')},
      {"the blob message", kBlobMessage, "blob"},
      {"WM_NOTIFY", WM_NOTIFY, ""},
  };
  RawConnection raw;
  ASSERT_TRUE(raw.ok());
  for (const Case& c : cases) {
    came_.clear();
    ASSERT_TRUE(PostThenMarker(raw, c.msg, 0x5EED00C0FFEE, c.blob)) << c.what;
    EXPECT_EQ(came_, std::vector<UINT>{kMarker}) << c.what << " reached the window";
  }
  char title[64] = {};
  GetWindowTextA(window_, title, sizeof title);
  EXPECT_STREQ(title, "Before");
}

}  // namespace
}  // namespace tqv::session::testing
