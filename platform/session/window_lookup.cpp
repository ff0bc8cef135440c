// Finding windows here and at the broker, and calling a window's procedure.
#include "platform/session/window_lookup.h"

#include <utility>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/session/core.h"
#include "platform/session/endpoint.h"
#include "platform/session/window_request.h"
#include "platform/session/wire.h"

namespace tqv::session {
namespace detail {
namespace {

bool ReadWindowInfo(wire::Reader& r, WindowInfo* out) {
  out->hwnd = HwndFromNumber(r.U64());
  out->processId = r.U32();
  out->threadId = r.U32();
  out->className = r.Str();
  out->title = r.Str();
  out->style = r.U32();
  out->parent = HwndFromNumber(r.U64());
  out->owner = HwndFromNumber(r.U64());
  out->visible = r.U8() != 0;
  out->showState = static_cast<int>(r.U32());
  out->foreground = r.U8() != 0;
  return !r.failed();
}

}  // namespace

// Every window has a procedure (the window core gives one without its own
// the default procedure).
namespace {
// The process whose message the thread handles (0: this process).
thread_local DWORD t_handlingFrom = 0;
}  // namespace

HandlingFrom::HandlingFrom(DWORD fromProcess) : outer_(std::exchange(t_handlingFrom, fromProcess)) {}
HandlingFrom::~HandlingFrom() { t_handlingFrom = outer_; }

LRESULT CallProcOf(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD fromProcess) {
  const HandlingFrom from(fromProcess);
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(Mu());
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  if (LRESULT served = 0; ServeWindowRequest(hwnd, msg, wParam, lParam, &served)) return served;
  return proc(hwnd, msg, wParam, lParam);
}

}  // namespace detail

using namespace detail;

DWORD MessageSenderProcess() { return t_handlingFrom != 0 ? t_handlingFrom : GetCurrentProcessId(); }

std::vector<WindowInfo> ListWindows(bool topLevelOnly) {
  std::vector<WindowInfo> out;
  wire::Writer f(wire::kListWindows, NewRequestId());
  f.U8(topLevelOnly ? 1 : 0);
  auto reply = Call(f);
  if (!reply) return out;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) return out;
  std::uint32_t n = r.U32();
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    WindowInfo wi;
    if (ReadWindowInfo(r, &wi)) out.push_back(wi);
  }
  return out;
}

bool QueryWindow(HWND hwnd, WindowInfo* out) {
  if (hwnd == nullptr) return false;
  wire::Writer f(wire::kQueryWindow, NewRequestId());
  f.U64(HwndNumber(hwnd));
  auto reply = Call(f);
  if (!reply) return false;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) return false;
  WindowInfo wi;
  if (!ReadWindowInfo(r, &wi)) return false;
  if (out) *out = wi;
  return true;
}

}  // namespace tqv::session

using namespace tqv::session;
using namespace tqv::session::detail;

BOOL IsWindow(HWND hwnd) {
  if (hwnd == nullptr) return FALSE;
  if (auto w = LocalWindow(hwnd)) return TRUE;
  return QueryWindow(hwnd, nullptr) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (auto w = LocalWindow(hwnd)) {
    if (processId) *processId = ProcessId();
    return w->tid;
  }
  WindowInfo wi;
  if (!QueryWindow(hwnd, &wi)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (processId) *processId = 0;
    return 0;
  }
  if (processId) *processId = wi.processId;
  return wi.threadId;
}
