// A message sent to a window of another process and under way when the
// broker ended is not failed for it: once the program has joined the next
// broker it asks the window's process for the answer, and gets what that
// process answered (kept for it when it could not go its way), or fails as
// before when the process never got the message or did not come back. The
// other process here is a raw connection to the broker on a thread of the
// test, which ends as a killed one would.
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/session/blob_message.h"
#include "platform/session/queue.h"
#include "platform/session/resumed_sends.h"
#include "platform/session/sync.h"
#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/session/window_lookup.h"
#include "platform/testing/wait_until.h"

namespace tqv::session::testing {
namespace {

using namespace std::chrono_literals;

constexpr UINT kHeld = WM_USER + 1;   // answered wParam * 2 once let go
constexpr UINT kQuick = WM_USER + 2;  // answered wParam + 1

std::string RequestBytes(std::uint64_t request) { return detail::ResumeMessage(request).blob; }

class ResumedSendTest : public SessionTest {
 protected:
  // A window on a thread of its own that serves what is sent to it.
  void SetUp() override {
    SessionTest::SetUp();
    held_ = letGo_ = false;
    letGoEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::promise<HWND> made;
    server_ = std::thread([this, &made] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kQuick) return static_cast<LRESULT>(w + 1);
        if (m != kHeld) return DefWindowProcA(h, m, w, l);
        // Busy until let go (what is sent meanwhile waits).
        held_ = true;
        WaitForSingleObject(letGoEvent_, INFINITE);
        return static_cast<LRESULT>(w * 2);
      };
      wc.lpszClassName = "ResumedSendTest";
      RegisterClassA(&wc);
      HWND w = CreateWindowExA(0, "ResumedSendTest", "Server", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      made.set_value(w);
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
      DestroyWindow(w);
    });
    window_ = made.get_future().get();
    ASSERT_NE(window_, nullptr);
    serverThread_ = GetWindowThreadProcessId(window_, nullptr);
  }
  void TearDown() override {
    LetGo();
    PostThreadMessageA(serverThread_, WM_QUIT, 0, 0);
    server_.join();
    CloseWaitableHandle(letGoEvent_);
    SessionTest::TearDown();
  }
  void LetGo() {
    letGo_ = true;
    SetEvent(letGoEvent_);
  }

  static inline std::atomic<bool> held_{false}, letGo_{false};
  static inline HANDLE letGoEvent_ = nullptr;
  std::thread server_;
  HWND window_ = nullptr;
  DWORD serverThread_ = 0;
};

// This process as the receiver: a raw client sends, the broker ends, and the
// same client (the same process) asks again through the next broker.
TEST_F(ResumedSendTest, TheReceiverAnswersWhatItAnsweredOrIsToAnswerAndSaysWhatItNeverGot) {
  const std::uint64_t hwnd = HwndNumber(window_);
  std::uint64_t held = 0, quick = 0;
  {
    RawConnection before;
    ASSERT_TRUE(before.ok());
    held = before.SendTo(hwnd, kHeld, 21);
    quick = before.SendTo(hwnd, kQuick, 5);  // waits behind the held one
    ASSERT_TRUE(held && quick);
    ASSERT_TRUE(tqv::testing::WaitUntil([] { return held_.load(); }));
    EndInProcessBrokerForTests();
  }
  RawConnection after;
  ASSERT_TRUE(after.ok());
  // Under way: answered once the window's procedure has answered.
  const std::uint64_t askHeld = after.SendTo(hwnd, kBlobMessage, detail::kResumeSend, RequestBytes(held), wire::kResumed);
  LetGo();
  auto answer = after.AnswerTo(askHeld);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, wire::kOk);
  EXPECT_EQ(answer->result, 42u);
  // Answered meanwhile, its way gone with the broker: kept for its sender.
  const std::uint64_t askQuick =
      after.SendTo(hwnd, kBlobMessage, detail::kResumeSend, RequestBytes(quick), wire::kResumed);
  answer = after.AnswerTo(askQuick);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, wire::kOk);
  EXPECT_EQ(answer->result, 6u);
  // Never got, or asked for a second time: no such send.
  for (std::uint64_t request : {held + 1000, quick}) {
    const std::uint64_t ask =
        after.SendTo(hwnd, kBlobMessage, detail::kResumeSend, RequestBytes(request), wire::kResumed);
    answer = after.AnswerTo(ask);
    ASSERT_TRUE(answer) << request;
    EXPECT_EQ(answer->status, wire::kNotFound) << request;
  }
}

// This process as the sender: its send is under way when the broker ends;
// the receiver's window comes back with it (a raw client bringing it back)
// and is asked for the answer, which the send returns. A receiver that does
// not come back fails the send as before, once the next broker's time for
// coming back is over.
TEST_F(ResumedSendTest, TheSenderGetsItsAnswerThroughTheNextBrokerOrFailsWhenTheWindowDoesNotComeBack) {
  for (const bool comesBack : {true, false}) {
    SCOPED_TRACE(comesBack ? "comes back" : "does not come back");
    std::uint64_t theirs = 0;
    std::future<std::pair<LRESULT, DWORD>> sent;
    std::uint64_t request = 0;
    {
      RawConnection before;
      ASSERT_TRUE(before.ok());
      theirs = before.Create();
      ASSERT_NE(theirs, 0u);
      sent = std::async(std::launch::async, [theirs] {
        DWORD_PTR result = 0;
        SetLastError(0);
        const LRESULT ok =
            SendMessageTimeoutA(HwndFromNumber(theirs), kQuick, 3, 0, SMTO_NORMAL, 30000, &result);
        return std::pair<LRESULT, DWORD>(ok ? static_cast<LRESULT>(result) : -1, GetLastError());
      });
      auto got = before.NextDelivered();
      ASSERT_TRUE(got);
      EXPECT_EQ(got->msg, kQuick);
      request = got->senderRequest;
      EndInProcessBrokerForTests();  // before it was answered
    }
    if (comesBack) {
      RawConnection back;
      ASSERT_TRUE(back.ok());
      ASSERT_TRUE(back.Rejoin(theirs));
      auto asked = back.NextDelivered();
      ASSERT_TRUE(asked);
      EXPECT_EQ(asked->msg, kBlobMessage);
      EXPECT_EQ(asked->wParam, detail::kResumeSend);
      EXPECT_EQ(asked->blob, RequestBytes(request));
      ASSERT_TRUE(back.Answer(asked->token, wire::kOk, 77));
      ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
      EXPECT_EQ(sent.get().first, 77);
    } else {
      ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
      const auto [result, error] = sent.get();
      EXPECT_EQ(result, -1);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
  }
}

}  // namespace
}  // namespace tqv::session::testing
