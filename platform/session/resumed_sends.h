#pragma once
// Sends under way when their broker ended (internal). A message sent to a
// window of another process travels through the broker or on a direct link,
// and both end with the broker (links end with the connection). Its sender
// does not take that for the receiver's answer: once the program has joined
// the next broker it sends a resumed send to the same window (wire::kResumed;
// the layer's blob message with kResumeSend and the earlier send's request
// id), and the receiving process answers it with what it answers the earlier
// send: at once when it has answered already and that answer could not go
// its way, or when it does, or kNotFound when it never got the send, which
// then fails as it did before. A COM call across a broker's end (a modal
// dialog open in its server) so gets its server's answer. Asked again when
// the next broker ends too. The receiver keeps an answer that could not go
// (kOrphanKeepMs at most) for its sender to ask for; only the process that
// sent a message can have its answer.
//
// Not covered: an answer written toward a broker in the moment it is killed
// (before the answering process saw the end) is lost with it; its sender
// then fails as before.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/session/core.h"

namespace tqv::session::detail {

// The wParam of the blob message of a resumed send.
inline constexpr WPARAM kResumeSend = 0x52534D45;
// How long an answer that could not go its way is kept for its sender.
inline constexpr std::uint64_t kOrphanKeepMs = 60000;

// The message of a resumed send for this process's earlier send `request`.
WireMsg ResumeMessage(std::uint64_t request);
bool IsResumedSend(const WireMsg& wire);

// The receiver's side. A send from another process was queued (Mu held): it
// is known by its sender and request id until it is answered.
void NoteIncomingLocked(const std::shared_ptr<Sent>& s);
// Answers such a send (no lock held): its way while that lasts, the way its
// sender asked for it again once it has, else kept for the sender to ask.
void AnswerIncoming(const std::shared_ptr<Sent>& s, std::uint32_t status, LRESULT result, std::string blob);
// A resumed send came (the connection's holder): answered now or with the
// send it asks for.
void ServeResumedSend(AnswerWay way, HWND hwnd, const WireMsg& wire, DWORD fromPid);

}  // namespace tqv::session::detail
