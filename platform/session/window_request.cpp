// Window requests: the handler that serves them in place of the window
// procedure, and answers given later.
#include "platform/session/window_request.h"

#include <utility>

#include "platform/session/core.h"
#include "platform/session/endpoint.h"
#include "platform/session/resumed_sends.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"

namespace tqv::session {
namespace detail {
namespace {

struct RequestHandler {
  std::mutex mu;
  WindowRequestHandler handler;
};
RequestHandler& TheHandler() {
  static RequestHandler& h = runtime::Shared<RequestHandler>("session.window_request");
  return h;
}

class Deferred : public DeferredReply {
 public:
  explicit Deferred(std::shared_ptr<Sent> sent) : sent_(std::move(sent)) {}
  ~Deferred() override {
    if (!answered_) Answer(false, 0, {});
  }
  void Complete(LRESULT result, std::string blob) override {
    if (!answered_) Answer(true, result, std::move(blob));
  }

 private:
  void Answer(bool ok, LRESULT result, std::string blob) {
    answered_ = true;
    Sent& s = *sent_;
    if (s.remote) {
      // Only on the way the request came by (after a reconnection the
      // broker's token means something else), or the way its sender asked
      // for the answer again (resumed_sends.h).
      AnswerIncoming(sent_, ok ? wire::kOk : wire::kGone, result, ok ? std::move(blob) : std::string());
      return;
    }
    std::lock_guard lock(Mu());
    // A sender that gave up has left; its blob is gone with it.
    if (!s.abandoned) {
      if (ok && s.msg == kBlobMessage && s.lParam != 0) reinterpret_cast<BlobParam*>(s.lParam)->out = std::move(blob);
      s.result = result;
    }
    s.failed = !ok;
    s.done = true;
    if (s.sender) Wake(*s.sender);
  }

  std::shared_ptr<Sent> sent_;
  bool answered_ = false;
};

}  // namespace

bool ServeWindowRequest(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg != kBlobMessage || wParam != kWindowRequest) return false;
  *result = 0;
  if (lParam == 0) return true;
  WindowRequestHandler handler;
  {
    std::lock_guard lock(TheHandler().mu);
    handler = TheHandler().handler;
  }
  if (!handler) return true;
  // The sent message being served is this request when it is the blob
  // message to this window, not yet handled; only then may it be deferred.
  std::shared_ptr<Sent> mine, outer;
  std::shared_ptr<ThreadState> ts;
  {
    std::lock_guard lock(Mu());
    ts = CurrentThreadLocked();
    const std::shared_ptr<Sent>& s = ts->serving;
    if (s && s->msg == kBlobMessage && s->hwnd == hwnd && !s->handled &&
        (s->remote ? s->wire.wParam : s->wParam) == kWindowRequest) {
      s->handled = true;
      mine = s;
    }
    outer = std::exchange(ts->request, mine);
  }
  *result = handler(hwnd, *reinterpret_cast<BlobParam*>(lParam));
  std::lock_guard lock(Mu());
  ts->request = std::move(outer);
  return true;
}

}  // namespace detail

void SetWindowRequestHandler(WindowRequestHandler handler) {
  std::lock_guard lock(detail::TheHandler().mu);
  detail::TheHandler().handler = std::move(handler);
}

std::unique_ptr<DeferredReply> DeferReply() {
  using namespace detail;
  std::shared_ptr<Sent> s;
  {
    std::lock_guard lock(Mu());
    s = CurrentThreadLocked()->request;
    if (!s || s->deferred) return nullptr;
    s->deferred = true;
  }
  return std::make_unique<Deferred>(s);
}

}  // namespace tqv::session
