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

constexpr UINT kHeld = WM_USER + 1;   // answered wParam * 2 once its server is let go
constexpr UINT kQuick = WM_USER + 2;  // answered wParam + 1

std::string RequestBytes(std::uint64_t request) { return detail::ResumeMessage(request).blob; }

class ResumedSendTest : public SessionTest {
 protected:
  static constexpr int kServers = 2;
  // Windows on threads of their own that serve what is sent to them; a
  // held message keeps its server busy until that server is let go.
  void SetUp() override {
    SessionTest::SetUp();
    held_ = 0;
    for (int i = 0; i < kServers; ++i) {
      letGo_[i] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      std::promise<HWND> made;
      servers_[i] = std::thread([i, &made] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m == kQuick) return static_cast<LRESULT>(w + 1);
          if (m != kHeld) return DefWindowProcA(h, m, w, l);
          ++held_;
          WaitForSingleObject(letGo_[GetPropA(h, "Server") != nullptr ? 1 : 0], INFINITE);
          return static_cast<LRESULT>(w * 2);
        };
        wc.lpszClassName = "ResumedSendTest";
        RegisterClassA(&wc);
        HWND w = CreateWindowExA(0, "ResumedSendTest", "Server", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (w != nullptr && i == 1) SetPropA(w, "Server", reinterpret_cast<HANDLE>(1));
        made.set_value(w);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        DestroyWindow(w);
      });
      windows_[i] = made.get_future().get();
      ASSERT_NE(windows_[i], nullptr);
    }
  }
  void TearDown() override {
    for (int i = 0; i < kServers; ++i) {
      LetGo(i);
      PostThreadMessageA(GetWindowThreadProcessId(windows_[i], nullptr), WM_QUIT, 0, 0);
      servers_[i].join();
      CloseWaitableHandle(letGo_[i]);
    }
    SessionTest::TearDown();
  }
  static void LetGo(int server) { SetEvent(letGo_[server]); }

  static inline std::atomic<int> held_{0};
  static inline HANDLE letGo_[kServers] = {};
  std::thread servers_[kServers];
  HWND windows_[kServers] = {};
};

// This process as the receiver: a raw client sends, the broker ends, and the
// same client (the same process) asks again through the next broker.
TEST_F(ResumedSendTest, TheReceiverAnswersWhatItAnsweredOrIsToAnswerAndSaysWhatItNeverGot) {
  const std::uint64_t first = HwndNumber(windows_[0]), second = HwndNumber(windows_[1]);
  std::uint64_t toFirst = 0, toSecond = 0;
  {
    RawConnection before;
    ASSERT_TRUE(before.ok());
    toFirst = before.SendTo(first, kHeld, 21);
    toSecond = before.SendTo(second, kHeld, 5);
    ASSERT_TRUE(toFirst && toSecond);
    ASSERT_TRUE(tqv::testing::WaitUntil([] { return held_ == 2; }));  // both got theirs
    EndInProcessBrokerForTests();
  }
  RawConnection after;
  ASSERT_TRUE(after.ok());
  auto ask = [&](std::uint64_t window, std::uint64_t request) {
    return after.AnswerTo(
        after.SendTo(window, kBlobMessage, detail::kResumeSend, RequestBytes(request), wire::kResumed));
  };
  // Under way: answered once the window's procedure has answered.
  const std::uint64_t askFirst =
      after.SendTo(first, kBlobMessage, detail::kResumeSend, RequestBytes(toFirst), wire::kResumed);
  LetGo(0);
  auto answer = after.AnswerTo(askFirst);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, wire::kOk);
  EXPECT_EQ(answer->result, 42u);
  // Answered before it was asked for, its way gone with the broker: kept
  // for its sender (or, asked for while it is answered, given that way).
  LetGo(1);
  answer = ask(second, toSecond);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, wire::kOk);
  EXPECT_EQ(answer->result, 10u);
  // Never sent: no such send.
  answer = ask(first, toFirst + 1000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, wire::kNotFound);
}

// An answer that went its way and still never reached its sender (lost in a
// broker killed before it passed it on, or on a link its sender ended
// unread: here the sender reads it and takes it for lost) is given to the
// sender's resume through the next broker; and again to the next resume
// when that answer is lost with its broker in turn.
TEST_F(ResumedSendTest, AnAnswerWrittenItsWayIsGivenToEachResumeOfItsSender) {
  const std::uint64_t window = HwndNumber(windows_[0]);
  std::uint64_t request = 0;
  {
    RawConnection before;
    ASSERT_TRUE(before.ok());
    request = before.SendTo(window, kQuick, 4);
    ASSERT_NE(request, 0u);
    const auto answered = before.AnswerTo(request);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->result, 5u);
    EndInProcessBrokerForTests();
  }
  for (int resume = 0; resume < 2; ++resume) {
    RawConnection after;
    ASSERT_TRUE(after.ok());
    const auto answer = after.AnswerTo(
        after.SendTo(window, kBlobMessage, detail::kResumeSend, RequestBytes(request), wire::kResumed));
    ASSERT_TRUE(answer) << resume;
    EXPECT_EQ(answer->status, wire::kOk) << resume;
    EXPECT_EQ(answer->result, 5u) << resume;
    EndInProcessBrokerForTests();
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
