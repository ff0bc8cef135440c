#pragma once
// Requests addressed to a window that a layer above the window core serves
// in place of the window procedure (the toolkit's automation across
// processes). A request is the blob message (blob_message.h) with wParam
// kWindowRequest, sent to the window like any other message: it travels to
// the window's thread through the session (and so only between processes
// of the same user and session), and the handler runs on that thread, in
// whatever message loop the thread is in. A window procedure never sees it.
//
// The handler answers by filling the blob's `out`, or later: DeferReply
// hands it the sender's reply, so that it can answer once input it has
// queued has been handled. The sender waits within its own time-out either
// way.
#include <functional>
#include <memory>
#include <string>

#include "platform/session/blob_message.h"

namespace tqv::session {

// wParam of the blob message that makes it a window request ("WREQ").
inline constexpr WPARAM kWindowRequest = 0x57524551;

// Serves a request on the window's thread. A process without a handler
// answers every request with an empty blob.
using WindowRequestHandler = std::function<LRESULT(HWND hwnd, BlobParam& request)>;
void SetWindowRequestHandler(WindowRequestHandler handler);

// The answer to a message being served, given later. Complete answers once;
// dropping the object unanswered fails the send (as if the window had gone).
// Either may happen on any thread of the receiving process.
class DeferredReply {
 public:
  virtual ~DeferredReply() = default;
  // result and, for the blob message, the bytes that go back.
  virtual void Complete(LRESULT result, std::string blob) = 0;
};
// For the handler of a message sent from another thread or process: takes
// over the answer (the send is not answered when the handler returns). Null
// when the message was not sent from elsewhere (a call on the same thread),
// which must then be answered at once.
std::unique_ptr<DeferredReply> DeferReply();

}  // namespace tqv::session
