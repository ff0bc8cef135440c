// The session's clipboard: data are copied by value into the broker.
#include "platform/session/clipboard.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/session/clipboard_bridge.h"
#include "platform/session/endpoint.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"
#include "platform/session/window.h"

namespace {

using namespace tqv::session::detail;
namespace wire = tqv::session::wire;

// Handles the clipboard layer owns in this process: those given to
// SetClipboardData (freed at the next EmptyClipboard) and those handed out
// by GetClipboardData (freed at CloseClipboard).
struct Local {
  std::mutex mu;
  std::vector<HGLOBAL> given;
  std::vector<HGLOBAL> handedOut;
};
// This thread opened the clipboard and has not looked at its contents yet:
// the desktop's clipboard is asked at the first look, not at every open (a
// copy empties the clipboard without looking).
thread_local bool t_desktopUnasked = false;
Local& L() {
  static Local& l = tqv::session::runtime::Shared<Local>("session.clipboard");
  return l;
}

void FreeAll(std::vector<HGLOBAL>& v) {
  for (HGLOBAL h : v) GlobalFree(h);
  v.clear();
}

wire::Status Simple(wire::Type type, std::uint64_t arg = 0, bool withArg = false) {
  wire::Writer f(type, NewRequestId());
  if (withArg) f.U64(arg);
  auto reply = Call(f);
  if (!reply) return wire::kGone;
  wire::Reader r(*reply);
  return static_cast<wire::Status>(r.U32());
}

BOOL Result(wire::Status s) {
  if (s == wire::kOk) return TRUE;
  SetLastError(s == wire::kDenied ? ERROR_CLIPBOARD_NOT_OPEN : ERROR_ACCESS_DENIED);
  return FALSE;
}

tqv::session::ClipboardBridge& Bridge() {
  static tqv::session::ClipboardBridge& b =
      tqv::session::runtime::Shared<tqv::session::ClipboardBridge>("session.clipboard_bridge");
  return b;
}

wire::Status Put(UINT format, const std::string& bytes) {
  wire::Writer f(wire::kClipSet, NewRequestId());
  f.U32(format).Str(bytes);
  auto reply = Call(f);
  if (!reply) return wire::kGone;
  wire::Reader r(*reply);
  return static_cast<wire::Status>(r.U32());
}

// The desktop's clipboard, asked at the first look after the open.
void TakeInDesktopClipboard() {
  if (!t_desktopUnasked) return;
  t_desktopUnasked = false;
  if (!Bridge().outsideText) return;
  std::string outside;
  tqv::session::OutsideClipboard what = Bridge().outsideText(&outside);
  if (what == tqv::session::OutsideClipboard::kSession || Simple(wire::kClipEmpty) != wire::kOk) return;
  if (what == tqv::session::OutsideClipboard::kText) Put(CF_TEXT, outside + std::string(1, '\0'));
}

}  // namespace

void tqv::session::SetClipboardBridge(ClipboardBridge bridge) { Bridge() = std::move(bridge); }

BOOL OpenClipboard(HWND owner) {
  wire::Status s = Simple(wire::kClipOpen, HwndNumber(owner), true);
  if (s == wire::kOk) {
    t_desktopUnasked = true;
    return TRUE;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL CloseClipboard() {
  t_desktopUnasked = false;
  BOOL ok = Result(Simple(wire::kClipClose));
  std::lock_guard lock(L().mu);
  FreeAll(L().handedOut);
  return ok;
}

BOOL EmptyClipboard() {
  t_desktopUnasked = false;
  BOOL ok = Result(Simple(wire::kClipEmpty));
  if (ok) {
    std::lock_guard lock(L().mu);
    FreeAll(L().given);
  }
  return ok;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format == 0 || data == nullptr) {
    // Rendering on request is not offered: data are always given at once.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGLOBAL h = static_cast<HGLOBAL>(data);
  std::size_t n = GlobalSize(h);
  void* p = GlobalLock(h);
  if (p == nullptr && n != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string bytes(static_cast<const char*>(p), n);
  GlobalUnlock(h);
  wire::Status s = Put(format, bytes);
  if (s == wire::kGone) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!Result(s)) return nullptr;
  {
    std::lock_guard lock(L().mu);
    L().given.push_back(h);
  }
  if (Bridge().dataSet) {
    if (format == CF_TEXT) {
      std::string text = bytes.substr(0, bytes.find('\0'));
      Bridge().dataSet(&text);
    } else {
      Bridge().dataSet(nullptr);
    }
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  TakeInDesktopClipboard();
  wire::Writer f(wire::kClipGet, NewRequestId());
  f.U32(format);
  auto reply = Call(f);
  if (!reply) return nullptr;
  wire::Reader r(*reply);
  auto s = static_cast<wire::Status>(r.U32());
  if (s != wire::kOk) {
    SetLastError(s == wire::kDenied ? ERROR_CLIPBOARD_NOT_OPEN : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::string bytes = r.Str();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h == nullptr) return nullptr;
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  std::lock_guard lock(L().mu);
  L().handedOut.push_back(h);
  return h;
}

namespace {
std::vector<UINT> Formats(HWND* owner) {
  TakeInDesktopClipboard();
  std::vector<UINT> out;
  wire::Writer f(wire::kClipFormats, NewRequestId());
  auto reply = Call(f);
  if (!reply) return out;
  wire::Reader r(*reply);
  r.U32();
  std::uint64_t o = r.U64();
  if (owner) *owner = HwndFromNumber(o);
  std::uint32_t n = r.U32();
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) out.push_back(r.U32());
  return out;
}
}  // namespace

BOOL IsClipboardFormatAvailable(UINT format) {
  for (UINT f : Formats(nullptr))
    if (f == format) return TRUE;
  return FALSE;
}

int CountClipboardFormats() { return static_cast<int>(Formats(nullptr).size()); }

UINT EnumClipboardFormats(UINT format) {
  auto list = Formats(nullptr);
  if (format == 0) return list.empty() ? 0 : list.front();
  for (std::size_t i = 0; i + 1 < list.size(); ++i)
    if (list[i] == format) return list[i + 1];
  return 0;
}

HWND GetClipboardOwner() {
  HWND owner = nullptr;
  Formats(&owner);
  return owner;
}

UINT RegisterClipboardFormatA(LPCSTR name) { return RegisterWindowMessageA(name); }
