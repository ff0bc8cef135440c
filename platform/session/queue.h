#pragma once
// Per-thread message queues: posted and sent messages, WM_QUIT, timers, and
// the loops that serve them. A thread that sends a message to a window of
// another thread or process waits for the answer while it serves the
// messages sent to it meanwhile, so two windows may send to each other.
#include <functional>

#include "platform/session/messages.h"

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits until a message is in the queue (sent messages are served meanwhile).
BOOL WaitMessage();
LRESULT DispatchMessageA(const MSG* msg);
// There is no keyboard: nothing to translate.
BOOL TranslateMessage(const MSG* msg);

// A post to a window or thread of another process fails with
// ERROR_NOT_ENOUGH_QUOTA while that process takes nothing of what waits for
// it, or while as much waits for it as the session holds for one process.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// To HWND_BROADCAST: every top-level window in turn; a window whose thread
// does not answer (it has left a message unanswered for about 2 s, or its
// process takes nothing) is passed over, and none is waited for longer
// than that. To one window: waits for its answer however long it takes.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// 0 with GetLastError ERROR_TIMEOUT when the receiver did not answer in
// time, or at once with SMTO_ABORTIFHUNG when its thread does not answer.
// To HWND_BROADCAST as SendMessageA, no window waited for longer than
// timeoutMs.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// True while the thread runs a message sent by another thread.
BOOL InSendMessage();
// Posts to (or, without BSF_POSTMESSAGE, sends to, as a broadcast
// SendMessageA does) every top-level window.
long BroadcastSystemMessageA(DWORD flags, DWORD* recipients, UINT msg, WPARAM wParam, LPARAM lParam);

void PostQuitMessage(int exitCode);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Which kinds of input wait in the queue (high word: all; low word: new).
DWORD GetQueueStatus(UINT flags);

DWORD GetCurrentThreadId();
// Milliseconds since the start of the process's clock; the time stamp of messages.
DWORD GetMessageTime();

namespace tqv::session {

// Extension for the user-interface toolkit: asked when the thread's queue
// holds no posted message, for a window of the thread that needs painting
// (nullptr when none); the loop then hands out WM_PAINT for it.
using PaintSource = std::function<HWND(DWORD threadId)>;
void SetPaintSource(PaintSource source);
// Wakes a thread that waits for messages (after a window became invalid).
void WakeThread(DWORD threadId);
// GetMessageA for every message of the thread, giving up after timeoutMs
// (INFINITE: never): 1 a message, 0 WM_QUIT (taken), -1 none came in time.
// Modal loops with a time limit of their own sleep in it.
int GetMessageWithin(MSG* msg, DWORD timeoutMs);
// How many messages the calling thread is dispatching, one inside another:
// 1 in a window procedure called by the thread's loop, 2 in one called by a
// loop that runs inside it, and so on.
int DispatchDepth();
// The process that posted or sent the message the calling thread handles
// now, as the session broker knows it from that process's connection (its
// peer credentials), never as the message says: another process's id for a
// message it posted or sent (through the broker or on a direct link the
// broker made); this process's own id for its own messages (posted or sent
// by any of its threads, in-process servers included), for what the layer
// and the toolkit make within the process (timers, paint, quit, a window's
// creation) and for the session's own notices (a watch's, WM_ACTIVATEAPP,
// WM_TIMECHANGE); also when the thread handles no message. A program that
// acts on a notice only from a partner it knows (a process it started, a
// caller's window, its own program file) compares this with that partner.
DWORD MessageSenderProcess();

}  // namespace tqv::session
