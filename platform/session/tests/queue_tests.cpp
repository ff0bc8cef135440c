/*
 * Exercises a thread's message queue through windows of this process: the order and filters of
 * posted and thread messages, WM_TIMECHANGE reaching top-level windows only, WM_QUIT coming last,
 * timed waits, posts to dead windows, nested sends across threads, send time-outs, timers and
 * queue status. RecordProc records the user messages it handles while a test points g_seen at a
 * vector. It answers WM_USER + 50 with wParam doubled, which the cross-thread tests check through
 * their results.
 */
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/session/sync.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"

namespace {

using tqv::session::testing::SessionTest;

// A test points this at a local vector only while it dispatches, and resets it to null afterwards
// so that other windows record nothing.
std::vector<UINT>* g_seen = nullptr;

LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_seen != nullptr && m >= WM_USER) g_seen->push_back(m);
  if (m == WM_USER + 50) return static_cast<LRESULT>(w * 2);
  return DefWindowProcA(h, m, w, l);
}

// Registers cls with proc and makes a 10 × 10 top-level window of it; each test passes its own
// class name.
HWND MakeWindow(const char* cls, WNDPROC proc = RecordProc, const char* title = "w") {
  WNDCLASSA wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  return CreateWindowExA(0, cls, title, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

class QueueTest : public SessionTest {};

TEST_F(QueueTest, PostedMessagesComeInOrderAndFiltersPickThem) {
  HWND h = MakeWindow("Q1");
  ASSERT_NE(h, nullptr);
  PostMessageA(h, WM_USER + 1, 1, 0);
  PostMessageA(h, WM_USER + 2, 2, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 3, 0);
  MSG m;
  // Filter on a range: only the second.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // Thread messages only (hwnd -1).
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
  // The peeks above removed only WM_USER + 2, so the oldest message left is WM_USER + 1.
  // PM_NOREMOVE keeps it for GetMessageA to take next.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(m.hwnd, h);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_EQ(m.hwnd, nullptr);
  // All three messages have been taken, so the queue is empty.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, ATimeChangeIsPostedToEveryTopLevelWindowOnly) {
  HWND top = MakeWindow("T1");
  HWND other = MakeWindow("T2");
  HWND child = CreateWindowExA(0, "T1", "c", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  // The child and the message-only window must not get the message; only top and other count.
  HWND hidden = CreateWindowExA(0, "T1", "m", 0, 0, 0, 5, 5, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && other && child && hidden);
  ASSERT_TRUE(tqv::session::AnnounceTimeChange());
  std::vector<HWND> got;
  MSG m;
  // Waits up to 200 × 10 ms for the two expected messages, then 50 ms more, so that any extra one
  // is caught and fails the comparison.
  for (int i = 0; i < 200 && got.size() < 2; ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.message == WM_TIMECHANGE) got.push_back(m.hwnd);
    if (got.size() < 2) Sleep(10);
  }
  Sleep(50);
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_TIMECHANGE) got.push_back(m.hwnd);
  // The order across windows is not checked, so both lists are sorted before they are compared.
  std::sort(got.begin(), got.end());
  std::vector<HWND> expected{top, other};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesWithItsCode) {
  HWND h = MakeWindow("Q2");
  std::vector<UINT> seen;
  g_seen = &seen;
  // The quit is asked for before the post, yet GetMessageA hands over the post first. So loops
  // ends at 1, and WM_QUIT ends the loop with code 7 in wParam.
  PostQuitMessage(7);
  PostMessageA(h, WM_USER + 9, 0, 0);
  MSG m;
  int loops = 0;
  while (GetMessageA(&m, nullptr, 0, 0)) {
    DispatchMessageA(&m);
    ++loops;
  }
  g_seen = nullptr;
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 9});
}

TEST_F(QueueTest, GetMessageWithinGivesUpAfterItsTimeAndTakesWhatComesMeanwhile) {
  HWND h = MakeWindow("Q4");
  MSG m;
  // -1 means the time ran out with nothing; 1 means a message came; 0 means WM_QUIT, as the steps
  // below show.
  EXPECT_EQ(tqv::session::GetMessageWithin(&m, 20), -1);
  // The poster runs on another thread but posts to h, whose queue belongs to this thread; INFINITE
  // waits until that post arrives.
  std::thread poster([&] { PostMessageA(h, WM_USER + 4, 4, 0); });
  EXPECT_EQ(tqv::session::GetMessageWithin(&m, INFINITE), 1);
  poster.join();
  EXPECT_EQ(m.message, WM_USER + 4u);
  EXPECT_EQ(m.hwnd, h);
  // A 10 ms timer shows that timer messages wake the wait as well.
  SetTimer(h, 1, 10, nullptr);
  EXPECT_EQ(tqv::session::GetMessageWithin(&m, 5000), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  KillTimer(h, 1);
  PostQuitMessage(3);
  EXPECT_EQ(tqv::session::GetMessageWithin(&m, 1000), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(QueueTest, PostToDeadWindowFails) {
  HWND h = MakeWindow("Q3");
  DestroyWindow(h);
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageA(h, WM_SETTEXT, 0, 0));
}

// A window on another thread that sends back to the caller while it handles
// the caller's message: the caller serves it while it waits.
std::atomic<HWND> g_back{nullptr};
LRESULT BounceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Worked through: w = 10 sends 11 back to mine, whose RecordProc doubles it to 22, and 22 + 1 =
  // 23 is returned.
  if (m == WM_USER + 60) return SendMessageA(g_back.load(), WM_USER + 50, w + 1, 0) + 1;
  return RecordProc(h, m, w, l);
}

TEST_F(QueueTest, SendAcrossThreadsServesNestedSends) {
  HWND mine = MakeWindow("QMine");
  g_back = mine;
  std::atomic<HWND> other{nullptr};
  std::thread t([&] {
    HWND h = MakeWindow("QOther", BounceProc);
    other = h;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
    DestroyWindow(h);
  });
  while (other.load() == nullptr) std::this_thread::yield();
  // (10 + 1) * 2 + 1
  EXPECT_EQ(SendMessageA(other.load(), WM_USER + 60, 10, 0), 23);
  // Once the send has returned, this thread is no longer inside a send.
  EXPECT_TRUE(InSendMessage() == FALSE);
  DWORD tid = GetWindowThreadProcessId(other.load(), nullptr);
  // WM_QUIT ends the other thread's loop, and that thread destroys its window before it exits.
  PostThreadMessageA(tid, WM_QUIT, 0, 0);
  t.join();
  EXPECT_FALSE(IsWindow(other.load()));
  // The thread's queue went with it.
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));
  // A post to the ended thread must fail with ERROR_INVALID_THREAD_ID.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(QueueTest, SendTimeoutToBusyThread) {
  std::atomic<HWND> other{nullptr};
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread t([&] {
    HWND h = MakeWindow("QBusy");
    other = h;
    WaitForSingleObject(release, INFINITE);  // not serving messages
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    DestroyWindow(h);
  });
  while (other.load() == nullptr) std::this_thread::yield();
  DWORD_PTR result = 99;
  // The other thread is blocked in WaitForSingleObject, so the 50 ms time-out passes and the send
  // fails with ERROR_TIMEOUT.
  EXPECT_FALSE(SendMessageTimeoutA(other.load(), WM_USER + 50, 1, 0, SMTO_NORMAL, 50, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  SetEvent(release);
  t.join();
  CloseWaitableHandle(release);
}

int g_timerCalls = 0;
void CALLBACK_Timer(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

TEST_F(QueueTest, WindowAndCallbackTimers) {
  HWND h = MakeWindow("QT");
  EXPECT_EQ(SetTimer(h, 5, 20, nullptr), 5u);
  // With no window and id 0, SetTimer returns a new id, and that timer's ticks reach
  // CALLBACK_Timer, which counts them in g_timerCalls.
  UINT_PTR cb = SetTimer(nullptr, 0, 20, CALLBACK_Timer);
  EXPECT_NE(cb, 0u);
  int windowTicks = 0;
  g_timerCalls = 0;
  MSG m;
  // Loops until each timer has fired at least three times; GetMessageA blocks between ticks.
  while (windowTicks < 3 || g_timerCalls < 3) {
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    if (m.message == WM_TIMER && m.hwnd == h) {
      EXPECT_EQ(m.wParam, 5u);
      ++windowTicks;
    }
    DispatchMessageA(&m);
  }
  EXPECT_TRUE(KillTimer(h, 5));
  EXPECT_TRUE(KillTimer(nullptr, cb));
  // Killing the same id a second time fails, and after both kills no tick is left in the queue.
  EXPECT_FALSE(KillTimer(h, 5));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // A destroyed window takes its timers with it.
  SetTimer(h, 6, 10, nullptr);
  DestroyWindow(h);
  // The 30 ms sleep spans several 10 ms periods of timer 6, and none of them may show up after the
  // destroy.
  Sleep(30);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, MessageTimeFilterAndQueueStatus) {
  HWND h = MakeWindow("QS");
  // An untouched queue reports no input, and a post sets QS_POSTMESSAGE.
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  PostMessageA(h, WM_USER, 0, 0);
  EXPECT_NE(GetQueueStatus(QS_POSTMESSAGE) & QS_POSTMESSAGE, 0u);
  MSG m;
  // The range filter passes over the WM_USER post, which stays in the queue until a filter asks
  // for exactly WM_USER.
  EXPECT_FALSE(PeekMessageA(&m, h, WM_USER + 1, WM_USER + 5, PM_REMOVE));
  EXPECT_TRUE(PeekMessageA(&m, h, WM_USER, WM_USER, PM_REMOVE));
}

}  // namespace
