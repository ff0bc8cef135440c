#pragma once
// Sends under way when their broker ended (internal). A message sent to a
// window of another process travels through the broker or on a direct link,
// and both end with the broker (links end with the connection). Its sender
// does not take that for the receiver's answer: once the program has joined
// the next broker it sends a resumed send to the same window (wire::kResumed;
// the layer's blob message with kResumeSend and the earlier send's request
// id), and the receiving process answers it with what it answers the earlier
// send: at once when it has answered already, or when it does, or kNotFound
// when it never got the send, which then fails as it did before. A COM call
// across a broker's end (a modal dialog open in its server) so gets its
// server's answer. Asked again when the next broker ends too.
//
// The receiver keeps every answer it gave to another process's send, since
// an answer written its way may still be lost: inside a broker killed before
// it passed it on, or on a link its sender ended before reading it. A way
// (a link, the connection to a broker) delivers in order, and a sender owes
// no more answers than it has threads waiting for them: so of the answers
// that went a way, only the last ones can be lost when it ends. Each way
// that lives keeps its newest kKeptPerWay answers (kKeptBytesPerWay of
// data, the newest whatever its size); once this process has seen that way
// end (its connection's end, the link's end) they are kept kOrphanKeepMs
// for a resume to come (the newest kMaxOrphans, kOrphanBytes). An answer
// given to a resume is kept again with the resume's way, since that one may
// be lost too. Only the process that sent a message can have its answer.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/session/core.h"

namespace tqv::session::detail {

// The wParam of the blob message of a resumed send.
inline constexpr WPARAM kResumeSend = 0x52534D45;
// How long an answer is kept for its sender once its way has ended: a
// resume comes after the sender has joined the next broker (seconds at the
// most on a busy machine).
inline constexpr std::uint64_t kOrphanKeepMs = 60000;
// Answers kept of a way that lives, at most, the oldest let go first.
inline constexpr std::size_t kKeptPerWay = 128;
inline constexpr std::size_t kKeptBytesPerWay = 2u << 20;
// Answers kept once their way has ended, at most, the oldest let go first.
inline constexpr std::size_t kMaxOrphans = 2048;
inline constexpr std::size_t kOrphanBytes = 16u << 20;

// The message of a resumed send for this process's earlier send `request`.
WireMsg ResumeMessage(std::uint64_t request);
bool IsResumedSend(const WireMsg& wire);

// The receiver's side. A send from another process was queued (Mu held): it
// is known by its sender and request id until it is answered.
void NoteIncomingLocked(const std::shared_ptr<Sent>& s);
// Answers such a send (no lock held): its way while that lasts, the way its
// sender asked for it again once it has; the answer is kept either way.
void AnswerIncoming(const std::shared_ptr<Sent>& s, std::uint32_t status, LRESULT result, std::string blob);
// A resumed send came (the connection's holder): answered now or with the
// send it asks for.
void ServeResumedSend(AnswerWay way, HWND hwnd, const WireMsg& wire, DWORD fromPid);
// A way has ended (Mu held): the direct link `link`, or (link null) the
// connection `generation` and those before it. The answers given on it are
// kept for their senders' resumes from now on.
void AnswersWayEndedLocked(const Link* link, std::uint64_t generation);
// Tests: forgets every answer kept (Mu held).
void ForgetAnswersLocked();

}  // namespace tqv::session::detail
