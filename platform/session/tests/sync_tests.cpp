/*
 * Checks the Win32-style wait calls on events, on the calling thread's message queue and on
 * process handles. An auto-reset event is used up by the wait that sees it, while a manual-reset
 * event stays signaled until it is reset. WaitForMultipleObjects with waitAll FALSE returns the
 * index of a signaled handle, and with TRUE it needs every handle. MsgWaitForMultipleObjects
 * returns WAIT_OBJECT_0 plus the handle count when queue input wakes it. Process handles from
 * AdoptProcess or OpenProcess become signaled when the child ends.
 */
#include <thread>

#include "platform/session/sync.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"

namespace {

using tqv::session::testing::SessionTest;

class SyncTest : public SessionTest {};

TEST_F(SyncTest, AutoAndManualResetEvents) {
  // Auto-reset and initially signaled; the manual-reset event below starts unsignaled.
  HANDLE autoEv = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // reset by the wait
  // A 10 ms timeout shows the manual event is not signaled until SetEvent.
  EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  // The wait does not consume a manual-reset signal, so a second wait still succeeds.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  HANDLE both[] = {autoEv, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  // Only the manual event at index 1 is set, so the any-of wait returns WAIT_OBJECT_0 + 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // With waitAll TRUE, the unset autoEv blocks the wait, and the manual event's signal is left in
  // place.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait-all consumed autoEv's signal.
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  CloseWaitableHandle(autoEv);
  CloseWaitableHandle(manual);
}

TEST_F(SyncTest, EventSetByAnotherThreadWakesTheWait) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The event is set only after 20 ms, so the 5000 ms wait must be woken by this thread rather
  // than find it already set.
  std::thread t([&] {
    Sleep(20);
    SetEvent(ev);
  });
  EXPECT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);
  t.join();
  CloseWaitableHandle(ev);
}

TEST_F(SyncTest, MsgWaitReturnsForQueueInput) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  DWORD me = GetCurrentThreadId();
  std::thread t([&] {
    Sleep(20);
    PostThreadMessageA(me, WM_USER, 0, 0);
  });
  // The event is still unsignaled, so WAIT_OBJECT_0 + 1 (one handle plus one) means the posted
  // WM_USER arrived.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  t.join();
  // A due timer counts as input too.
  MSG m;
  // Drains the queue, WM_USER included, so only the timer can satisfy the next wait.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  UINT_PTR id = SetTimer(nullptr, 0, 15, nullptr);
  // With no handles, WAIT_OBJECT_0 + 0 is the queue-input result, here the 15 ms thread timer.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0);
  KillTimer(nullptr, id);
  CloseWaitableHandle(ev);
}

}  // namespace

#include "platform/process/process.h"

namespace {

class ProcessHandleTest : public tqv::session::testing::SessionTest {};

TEST_F(ProcessHandleTest, WaitsForTheEndAndTerminates) {
  tqv::process::StartInfo quick;
  quick.program = "/bin/sleep";
  quick.args = {"0.1"};
  auto started = tqv::process::Process::Start(quick);
  ASSERT_TRUE(started);
  // The started process is moved into the session and comes back as a waitable handle.
  HANDLE h = tqv::session::AdoptProcess(std::move(*started));
  ASSERT_NE(h, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  // A child sleeping 0.1 s is still running right after start.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  // The handle is index 0, so the child's exit gives WAIT_OBJECT_0, not the queue-input value
  // WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 0u);
  // h is closed here and used again below to show a closed handle is refused.
  EXPECT_TRUE(CloseHandle(h));

  tqv::process::StartInfo slow;
  slow.program = "/bin/sleep";
  slow.args = {"30"};
  auto child = tqv::process::Process::Start(slow);
  ASSERT_TRUE(child);
  // A second handle opened by pid, separate from the child object.
  HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, child->id());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(opened, 0));
  EXPECT_EQ(WaitForSingleObject(opened, 5000), WAIT_OBJECT_0);
  // The child object sees the same end through its own Wait.
  EXPECT_TRUE(child->Wait(5000));
  CloseHandle(opened);
  // Closed and unknown handles are refused, not followed.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 0x7FFFFFF0), nullptr);
}

}  // namespace
