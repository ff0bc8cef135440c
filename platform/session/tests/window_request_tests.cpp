// Window requests: served by the handler in place of the window procedure,
// answered at once or later (DeferReply), between threads of this process
// (between processes: tests/integration/ui_remote).
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/session/window_request.h"

namespace {

using tqv::session::BlobParam;
using tqv::session::DeferredReply;
using tqv::session::kBlobMessage;
using tqv::session::kWindowRequest;
using tqv::session::testing::SessionTest;

constexpr UINT kComplete = WM_USER + 9;

struct Served {
  std::mutex mu;
  std::unique_ptr<DeferredReply> held;  // a reply the handler keeps for later
  std::atomic<int> procCalls{0};
};
Served* g = nullptr;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kBlobMessage) {
    g->procCalls++;
    reinterpret_cast<BlobParam*>(l)->out = "procedure";
    return 5;
  }
  if (m == kComplete) {
    std::lock_guard<std::mutex> lock(g->mu);
    if (g->held) g->held->Complete(42, "later");
    g->held.reset();
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// "echo X" answers X at once; "defer" answers when the loop reaches a posted
// message; "hold" keeps the reply for the test; "drop" lets it go unanswered.
LRESULT Handle(HWND hwnd, BlobParam& blob) {
  if (blob.in.rfind("echo ", 0) == 0) {
    blob.out = blob.in.substr(5);
    return 7;
  }
  std::unique_ptr<DeferredReply> reply = tqv::session::DeferReply();
  if (!reply) {
    blob.out = "at once";
    return 1;
  }
  if (blob.in == "drop") return 0;
  std::lock_guard<std::mutex> lock(g->mu);
  g->held = std::move(reply);
  if (blob.in == "defer") PostMessageA(hwnd, kComplete, 0, 0);
  return 0;
}

class WindowRequestTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    g = &served_;
    tqv::session::SetWindowRequestHandler(Handle);
    // A window on a thread of its own, with its own loop.
    std::promise<HWND> made;
    worker_ = std::thread([&made, this] {
      WNDCLASSA wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "RequestTarget";
      RegisterClassA(&wc);
      HWND h = CreateWindowExA(0, "RequestTarget", "target", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      made.set_value(h);
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
      DestroyWindow(h);
    });
    target_ = made.get_future().get();
    workerTid_ = GetWindowThreadProcessId(target_, nullptr);
  }
  void TearDown() override {
    PostThreadMessageA(workerTid_, WM_QUIT, 0, 0);
    worker_.join();
    tqv::session::SetWindowRequestHandler(nullptr);
    {
      std::lock_guard<std::mutex> lock(served_.mu);
      served_.held.reset();
    }
    g = nullptr;
    SessionTest::TearDown();
  }
  // Sends a request; the blob that came back, or nullopt when the send failed.
  std::optional<std::string> Ask(const std::string& in, DWORD timeoutMs = 10000, LRESULT* result = nullptr,
                                 WPARAM wParam = kWindowRequest) {
    BlobParam blob;
    blob.in = in;
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutA(target_, kBlobMessage, wParam, reinterpret_cast<LPARAM>(&blob), 0, timeoutMs, &r)) {
      return std::nullopt;
    }
    if (result) *result = static_cast<LRESULT>(r);
    return blob.out;
  }

  Served served_;
  std::thread worker_;
  HWND target_ = nullptr;
  DWORD workerTid_ = 0;
};

TEST_F(WindowRequestTest, TheHandlerServesRequestsInPlaceOfTheProcedure) {
  LRESULT r = 0;
  EXPECT_EQ(Ask("echo station", 10000, &r), "station");
  EXPECT_EQ(r, 7);
  EXPECT_EQ(served_.procCalls, 0);
  // The blob message for the procedure (local servers' calls) still goes there.
  EXPECT_EQ(Ask("call", 10000, &r, 0), "procedure");
  EXPECT_EQ(r, 5);
  // Without a handler a request is answered empty, never by the procedure.
  tqv::session::SetWindowRequestHandler(nullptr);
  EXPECT_EQ(Ask("echo station"), "");
  EXPECT_EQ(served_.procCalls, 1);
}

TEST_F(WindowRequestTest, ADeferredReplyIsGivenWhenTheLoopGetsThere) {
  LRESULT r = 0;
  EXPECT_EQ(Ask("defer", 10000, &r), "later");
  EXPECT_EQ(r, 42);
}

TEST_F(WindowRequestTest, ARequestOnTheWindowsOwnThreadIsAnsweredAtOnce) {
  // A window of this thread: the request is a call, nobody waits to be answered later.
  HWND mine = CreateWindowExA(0, "RequestTarget", "mine", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  BlobParam blob;
  blob.in = "defer";
  EXPECT_EQ(SendMessageA(mine, kBlobMessage, kWindowRequest, reinterpret_cast<LPARAM>(&blob)), 1);
  EXPECT_EQ(blob.out, "at once");
  DestroyWindow(mine);
}

TEST_F(WindowRequestTest, AReplyDroppedUnansweredFailsTheSend) {
  EXPECT_EQ(Ask("drop"), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The window still serves what comes next.
  EXPECT_EQ(Ask("echo again"), "again");
}

TEST_F(WindowRequestTest, AnAnswerAfterTheSenderGaveUpGoesNowhere) {
  EXPECT_EQ(Ask("hold", 100), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  // The sender's blob is gone: the late answer must not touch it.
  PostMessageA(target_, kComplete, 0, 0);
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> lock(served_.mu);
      if (!served_.held) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard<std::mutex> lock(served_.mu);
    EXPECT_EQ(served_.held, nullptr);
  }
  EXPECT_EQ(Ask("echo after"), "after");
}

}  // namespace
