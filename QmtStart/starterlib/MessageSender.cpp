#include "QmtStart/starterlib/MessageSender.h"

#include "QmtStart/starterlib/StarterMessages.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"

namespace starter {

bool FromItsSender(UINT msg) {
  const DWORD sender = tqv::session::MessageSenderProcess();
  switch (msg) {
    case WM_QMT_NEW_STARTER: return tqv::process::RunsThisProgram(sender);
    case WM_QMT_CLIENT_READY:
    case WM_QMT_TERMINATE: return sender == GetCurrentProcessId();
    default: return true;
  }
}

}  // namespace starter
