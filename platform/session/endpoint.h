#pragma once
// The process's connection to the broker (internal). Requests may be made
// from any thread, never while holding the window layer's lock.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/session/wire.h"

namespace tqv::session::detail {

// Connects (starting the broker when needed, unless !mayStart: then only
// to a session that runs); false when unreachable.
bool EnsureConnected(bool mayStart = true);
// Sends a request and waits for its reply (the body of the reply frame, at
// its status field). nullopt when the session cannot be reached, or when the
// connection the request went on ended before its answer (the broker ended:
// *ended is set then, and the program joins the next broker; a request
// whose effect ended with that broker may be made again there).
std::optional<std::string> Call(wire::Writer& request, bool* ended = nullptr);
// The reader of a reply whose status is kOk, past the status; nullopt, with
// `error` as the thread's last error, when there was no reply or another
// status. The reader views `reply`, which must outlive it.
std::optional<wire::Reader> OkReply(const std::optional<std::string>& reply, DWORD error);
// A frame without a reply; false when it could not be written (with
// `ended` given, the end of the connection it was to go on has been seen
// then, and *ended is set). *wroteOn: the connection it went on.
bool Send(wire::Writer& frame, bool* ended = nullptr, std::uint64_t* wroteOn = nullptr);
std::uint64_t NewRequestId();
// Which connection is open (a new number after each reconnection); 0 when
// none. A reply owed on one connection must not go out on a later one.
std::uint64_t ConnectionGeneration();
// This process's id as the broker knows it.
std::uint32_t ProcessId();
// Closes the connection; the program does not join another broker then.
void CloseConnection();
// Tests: the broker on a thread of this process ends as a killed one would
// (its connections close); the program joins the next one, started on a
// thread again.
void EndInProcessBroker();

// For a thread that waits, holding `lock` (its own lock, with `cv` its
// condition), for something that may come from the session: when no other
// reader holds the connection, reads it for one round (at most timeoutMs,
// -1 for no limit) with `lock` free and returns true; a frame for another
// thread is handed to that thread. Otherwise returns false with `lock`
// still held, and `cv` is notified (through `lock`'s mutex) when the
// connection is free again; `keep` owns `cv`. `reading` is set while this
// thread waits on the socket: a wake for it must then call KickReader.
bool ReadWhileWaiting(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::shared_ptr<void> keep,
                      std::atomic<bool>* reading, int timeoutMs);
// Ends the current reader's wait on the socket.
void KickReader();

// Direct links. When this process sends to a window of another process, the
// broker may give both a link (a connected socket pair); sent messages
// between the two (those that hand over no atoms) and their answers then
// travel on it, everything else still through the broker. A link is read by
// the connection's holder with the broker's socket (the broker's first), and
// ends with the connection, or when the other process ends.
struct Link;
// The link to the process that owns the window, when it is known and linked.
std::shared_ptr<Link> LinkTo(std::uint64_t hwnd);
// Writes a frame on a link; false when the link has ended. What this process
// told the broker one way before (window changes) is taken in by the broker
// first, so that the other process finds the session as this one left it,
// as it would have had the frame gone through the broker.
bool SendOnLink(Link& link, wire::Writer& frame);
// Whether the link is still open (it has not been seen to end).
bool LinkOpen(const Link& link);
// The window's owner said it has no such window: sends to it go through the
// broker again.
void ForgetWindowOwner(std::uint64_t hwnd);
// Where the answer to a message sent from another process goes: on the
// direct link it came by, else through the broker on the connection it came
// on (the token is the broker's, or the sender's request id on a link).
struct AnswerWay {
  std::shared_ptr<Link> link;
  std::uint64_t token = 0;
  std::uint64_t generation = 0;  // ConnectionGeneration when it came through the broker
};
// Writes the answer its way; false when that way has ended (the link, or
// the connection: nothing goes on a later one, where the broker's token
// names another send). On a link, what this process told the broker before
// is settled first (SendOnLink) unless `settle` is false (the connection's
// holder, which must not wait for the broker).
bool AnswerSend(const AnswerWay& way, std::uint32_t status, std::uint64_t result, std::string_view blob,
                bool settle = true);

}  // namespace tqv::session::detail
