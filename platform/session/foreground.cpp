// The foreground's right: handed on to another process, and the person's
// input that decides who has it (foreground_rights.h, at the broker).
#include "platform/base/win_errors.h"
#include "platform/session/endpoint.h"
#include "platform/session/foreground_hook.h"
#include "platform/session/window.h"
#include "platform/session/wire.h"

namespace tqv::session {

void TellPersonInput() {
  if (detail::ConnectionGeneration() == 0) return;
  wire::Writer f(wire::kPersonInput, 0);
  detail::Send(f);
}

}  // namespace tqv::session

using namespace tqv::session;

BOOL AllowSetForegroundWindow(DWORD processId) {
  wire::Writer f(wire::kAllowForeground, detail::NewRequestId());
  f.U32(processId == ASFW_ANY ? 0 : processId);
  auto reply = detail::Call(f);
  if (!reply) return FALSE;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
