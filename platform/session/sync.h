#pragma once
// Events and waits. The wait functions accept any object derived from
// tqv::session::Waitable (events here; other facilities may add their own
// kinds, for example process handles), and MsgWaitForMultipleObjects also
// returns when input arrives in the thread's queue.
#include <functional>

#include "platform/base/win_errors.h"
#include "platform/session/handles.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr DWORD MWMO_WAITALL = 0x0001;
inline constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Closes an event (or any Waitable handle).
BOOL CloseWaitableHandle(HANDLE handle);
// The same for code written against the usual name: every kernel object
// handle of the platform derives from tqv::session::Waitable.
BOOL CloseHandle(HANDLE handle);

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);
// WAIT_OBJECT_0 + count when input of the given QS_ kinds is in the queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags);
// Sleeps without serving messages.
void Sleep(DWORD ms);

// Process handles: waitable, signalled when the process has ended.
inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFF;
// nullptr with GetLastError 87 when no such process runs, 5 for a process
// of another user.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// The id of the process a handle names; 0 with 6 for no process handle.
DWORD GetProcessId(HANDLE process);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE (259) while it runs; known only for this process's children.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

namespace tqv::process {
class Process;
}

namespace tqv::session {

// A handle for a process this program started (the handle owns it).
HANDLE AdoptProcess(tqv::process::Process process);

// Base of every object the wait functions accept. The state is guarded by
// the session's one wait lock: derived classes change it only through
// Signal()/Update() and answer IsSignaled()/Acquire() with the lock held.
class Waitable {
 public:
  Waitable();
  virtual ~Waitable();
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  // With the wait lock held.
  virtual bool IsSignaled() const = 0;
  // With the wait lock held, after a wait succeeded on this object
  // (an automatic-reset event resets itself here).
  virtual void Acquire() {}

 protected:
  // Runs `change` with the wait lock held and wakes every waiting thread.
  void Update(const std::function<void()>& change);
};

HANDLE ToHandle(Waitable* w);
// nullptr for anything that is not a live Waitable of this process.
Waitable* FromHandle(HANDLE h);

}  // namespace tqv::session
