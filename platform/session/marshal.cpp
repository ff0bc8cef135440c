/*
 * Turns window messages into a by-value form that can cross to another process, and back. For
 * non-DDE messages, ToWire copies the text, blob or COPYDATASTRUCT contents into WireMsg.blob;
 * FromWire rebuilds pointers into an Unpacked the receiver owns; ResultBlob and ApplyResultBlob
 * carry WM_GETTEXT text and blob answers back. A DDE message becomes a blob of the packed flag,
 * both halves, the global block's bytes and a mapped flag. The receiver copies those bytes into
 * new global blocks of its own, and the shared Copies map records each received command block
 * against the sender's handle. That lets the acknowledgement return the sender's own handle and
 * lets AfterHandOver free this process's copy.
 */
#include "platform/session/marshal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/memory/hglobal.h"
#include "platform/session/atoms.h"
#include "platform/session/dde_params.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"

namespace tqv::session::detail {
namespace {

// DDE command blocks received from another process: our copy -> the
// sender's handle, so that the acknowledgement hands the sender its own
// handle back (and our copy is let go).
struct Copies {
  std::mutex mu;
  // Keyed by the block this process made; the value holds the sender's process id and the sender's
  // handle value.
  std::map<std::uintptr_t, std::pair<DWORD, std::uint64_t>> received;
};
Copies& TheCopies() {
  static Copies& c = runtime::Shared<Copies>("session.dde_copies");
  return c;
}

std::string BlockBytes(std::uintptr_t handle) {
  HGLOBAL h = reinterpret_cast<HGLOBAL>(handle);
  // A size of 0 or a failed lock yields empty bytes; the caller still sets hasData, so the
  // receiver gets a block anyway.
  std::size_t n = GlobalSize(h);
  if (n == 0) return {};
  void* p = GlobalLock(h);
  if (p == nullptr) return {};
  std::string bytes(static_cast<const char*>(p), n);
  GlobalUnlock(h);
  return bytes;
}

std::uintptr_t NewBlock(const std::string& bytes) {
  // A failed allocation returns 0, which the receiver then passes on as its lParam or low half.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
  if (h == nullptr) return 0;
  void* p = GlobalLock(h);
  if (p != nullptr && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  return reinterpret_cast<std::uintptr_t>(h);
}

// Relies on the DDE message numbers forming one range from kInitiate to kExecute.
bool IsDde(UINT msg) { return msg >= dde::kInitiate && msg <= dde::kExecute; }

// Which half of a DDE message's lParam is global memory.
enum class Slot { kNone, kLow, kWhole };
// kLow: a packed lParam whose low half is a global block; kWhole: lParam is itself the block.
Slot DataSlot(UINT msg) {
  switch (msg) {
    case dde::kAdvise:
    case dde::kData:
    case dde::kPoke:
      return Slot::kLow;
    case dde::kExecute:
      return Slot::kWhole;
    default:
      return Slot::kNone;
  }
}

// The item (or application and topic) atoms a DDE message hands over.
std::vector<std::uint16_t> HandedAtoms(UINT msg, bool packed, std::uint64_t lo, std::uint64_t hi, bool mapped,
                                       std::uint64_t lParam) {
  std::vector<std::uint16_t> atoms;
  // Only values from 0xC000 to 0xFFFF are string atoms: hi = 0xC012 is collected, while hi = 5 or
  // 0 is skipped.
  auto atom = [&](std::uint64_t v) {
    if (v >= 0xC000 && v <= 0xFFFF) atoms.push_back(static_cast<std::uint16_t>(v));
  };
  switch (msg) {
    case dde::kAck:
      if (packed) {
        atom(lo);  // the application of an acknowledged initiate
        // When hi was mapped, it is a command block's handle rather than an atom, so it is not
        // collected.
        if (!mapped) atom(hi);
      }
      break;
    case dde::kData:
    case dde::kPoke:
    case dde::kAdvise:
      if (packed) atom(hi);
      break;
    case dde::kRequest:
    case dde::kUnadvise:
      // These are not packed: the item atom sits in the high word of lParam itself.
      atom(HIWORD(static_cast<std::uintptr_t>(lParam)));
      break;
    default:
      break;
  }
  return atoms;
}

// DDE blob: u8 packed, u64 lo, u64 hi, u8 hasData, data; u8 ackHandleIsOurs.
WireMsg DdeToWire(UINT msg, WPARAM wParam, LPARAM lParam) {
  WireMsg w;
  w.msg = msg;
  w.wParam = wParam;
  w.lParam = static_cast<std::uint64_t>(lParam);
  bool packed = dde::IsPacked(lParam);
  UINT_PTR lo = 0, hi = 0;
  if (packed) dde::Unpack(msg, lParam, &lo, &hi);
  Slot slot = DataSlot(msg);
  std::string data;
  bool hasData = false;
  if (slot == Slot::kLow && packed && lo != 0) {
    data = BlockBytes(lo);
    hasData = true;
  } else if (slot == Slot::kWhole && lParam != 0) {
    data = BlockBytes(static_cast<std::uintptr_t>(lParam));
    hasData = true;
  }
  // An acknowledgement that carries a command block we received: the
  // sender of the commands gets its own handle back.
  std::uint64_t mappedHi = hi;
  bool mapped = false;
  if (msg == dde::kAck && packed) {
    Copies& c = TheCopies();
    std::lock_guard lock(c.mu);
    auto it = c.received.find(hi);
    if (it != c.received.end()) {
      mappedHi = it->second.second;
      mapped = true;
    }
  }
  w.atoms = HandedAtoms(msg, packed, lo, hi, mapped, w.lParam);
  wire::Writer b(0);
  // DdeFromWire and DropUnrun read the fields in exactly this order, so all three must change
  // together.
  b.U8(packed ? 1 : 0).U64(lo).U64(mappedHi).U8(hasData ? 1 : 0).Str(data).U8(mapped ? 1 : 0);
  std::string frame = b.Frame();
  w.blob = frame.substr(4);  // without the length prefix
  return w;
}

void DdeFromWire(const WireMsg& w, DWORD fromPid, Unpacked* out) {
  wire::Reader r(w.blob);
  bool packed = r.U8() != 0;
  std::uint64_t lo = r.U64();
  std::uint64_t hi = r.U64();
  bool hasData = r.U8() != 0;
  std::string data = r.Str();
  // The mapped flag is read only so that a truncated blob fails; on failure the original lParam is
  // passed on unchanged.
  r.U8();
  if (r.failed()) {
    out->lParam = static_cast<LPARAM>(w.lParam);
    return;
  }
  Slot slot = DataSlot(w.msg);
  std::uintptr_t block = 0;
  if (hasData) block = NewBlock(data);
  if (slot == Slot::kWhole) {
    out->lParam = static_cast<LPARAM>(block);
    if (block != 0) {
      Copies& c = TheCopies();
      std::lock_guard lock(c.mu);
      // Recorded against the sender's handle, so this process's later acknowledgement maps back to
      // it; a block that failed to allocate (0) is not recorded.
      c.received[block] = {fromPid, w.lParam};
    }
    return;
  }
  // Only the low half is replaced by our block; hi, an item atom, crosses unchanged, and Pack
  // makes a packed lParam of this process.
  if (slot == Slot::kLow && hasData) lo = block;
  out->lParam = packed ? dde::Pack(w.msg, static_cast<UINT_PTR>(lo), static_cast<UINT_PTR>(hi))
                       : static_cast<LPARAM>(w.lParam);
}

}  // namespace

bool CopiedWhenSent(UINT msg) {
  return msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_COPYDATA || msg == kBlobMessage;
}

WireMsg ToWire(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsDde(msg)) return DdeToWire(msg, wParam, lParam);
  WireMsg w;
  w.msg = msg;
  w.wParam = wParam;
  w.lParam = static_cast<std::uint64_t>(lParam);
  switch (msg) {
    case WM_SETTEXT:
      if (lParam != 0) w.blob = reinterpret_cast<const char*>(lParam);
      break;
    case kBlobMessage:
      if (lParam != 0) w.blob = reinterpret_cast<const BlobParam*>(lParam)->in;
      break;
    case WM_COPYDATA:
      if (lParam != 0) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        wire::Writer b(0);
        b.U64(cds->dwData);
        // A null lpData gives an empty string whatever cbData says.
        b.Str(std::string_view(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0));
        // Uses the same framing as the DDE blob, with the length prefix stripped.
        w.blob = b.Frame().substr(4);
      }
      break;
    default:
      break;
  }
  return w;
}

void AfterHandOver(UINT msg, WPARAM, LPARAM lParam) {
  if (!IsDde(msg)) return;
  if (msg == dde::kAck && dde::IsPacked(lParam)) {
    // Our copy of a command block goes back to its sender: let ours go.
    UINT_PTR hi = 0;
    dde::Unpack(msg, lParam, nullptr, &hi);
    Copies& c = TheCopies();
    std::unique_lock lock(c.mu);
    auto it = c.received.find(hi);
    if (it != c.received.end()) {
      c.received.erase(it);
      lock.unlock();
      // The block is freed after the lock is released, so GlobalFree never runs under the map's
      // lock.
      GlobalFree(reinterpret_cast<HGLOBAL>(hi));
    }
  }
  // The receiver owns its own packed pair now.
  if (dde::IsPacked(lParam)) dde::Free(msg, lParam);
}

void DropUnrun(const WireMsg& w) {
  if (!IsDde(w.msg)) return;
  wire::Reader r(w.blob);
  const bool packed = r.U8() != 0;
  const std::uint64_t lo = r.U64();
  const std::uint64_t hi = r.U64();
  r.U8();
  r.StrView();
  const bool mapped = r.U8() != 0;
  if (r.failed()) return;
  // Deletes one reference for each atom the message handed over, since no window procedure took
  // them.
  for (std::uint16_t a : HandedAtoms(w.msg, packed, lo, hi, mapped, w.lParam)) GlobalDeleteAtom(a);
}

void FromWire(const WireMsg& w, DWORD fromPid, Unpacked* out) {
  out->wParam = static_cast<WPARAM>(w.wParam);
  out->lParam = static_cast<LPARAM>(w.lParam);
  if (IsDde(w.msg)) {
    DdeFromWire(w, fromPid, out);
    return;
  }
  switch (w.msg) {
    case WM_SETTEXT:
      out->buffer = w.blob;
      // The pointer refers to out->buffer, so Unpacked must outlive the procedure; a null lParam
      // stays null.
      out->lParam = w.lParam == 0 ? 0 : reinterpret_cast<LPARAM>(out->buffer.c_str());
      break;
    case kBlobMessage:
      out->blob.in = w.blob;
      out->lParam = reinterpret_cast<LPARAM>(&out->blob);
      break;
    case WM_GETTEXT: {
      // The size is capped at 1 MiB; for example, wParam 100 gives a 101-byte zeroed buffer and
      // wParam 100, so the text always ends in a zero.
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(w.wParam, 1u << 20));
      out->buffer.assign(n + 1, '\0');
      out->wParam = n;
      out->lParam = reinterpret_cast<LPARAM>(out->buffer.data());
      break;
    }
    case WM_COPYDATA: {
      wire::Reader r(w.blob);
      out->copyData.dwData = static_cast<ULONG_PTR>(r.U64());
      out->buffer = r.Str();
      out->copyData.cbData = static_cast<DWORD>(out->buffer.size());
      out->copyData.lpData = out->buffer.data();
      // lpData points into out->buffer; a null lParam passes no structure, though the fields are
      // still filled.
      out->lParam = w.lParam == 0 ? 0 : reinterpret_cast<LPARAM>(&out->copyData);
      break;
    }
    default:
      break;
  }
}

void FromWire(WireMsg&& w, DWORD fromPid, Unpacked* out) {
  // Only the blob message takes the data over; every other message goes to the copying overload.
  if (w.msg != kBlobMessage) return FromWire(static_cast<const WireMsg&>(w), fromPid, out);
  out->wParam = static_cast<WPARAM>(w.wParam);
  out->blob.in = std::move(w.blob);
  out->lParam = reinterpret_cast<LPARAM>(&out->blob);
}

std::string ResultBlob(const WireMsg& w, Unpacked& u, LRESULT result) {
  if (w.msg == kBlobMessage) return std::move(u.blob.out);
  if (w.msg == WM_GETTEXT && !u.buffer.empty()) {
    // The length comes from the first zero in the buffer, not from result: a procedure that wrote
    // "abc" into a 101-byte buffer returns "abc".
    std::size_t n = std::strlen(u.buffer.c_str());
    (void)result;
    return u.buffer.substr(0, n);
  }
  return {};
}

void ApplyResultBlob(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT, std::string blob) {
  if (msg == kBlobMessage && lParam != 0) {
    reinterpret_cast<BlobParam*>(lParam)->out = std::move(blob);
    return;
  }
  if (msg == WM_GETTEXT && lParam != 0 && wParam > 0) {
    char* buf = reinterpret_cast<char*>(lParam);
    // Writes at most wParam - 1 bytes plus a zero: wParam 4 with the blob "hello" gives "hel".
    std::size_t n = std::min<std::size_t>(blob.size(), wParam - 1);
    std::memcpy(buf, blob.data(), n);
    buf[n] = '\0';
  }
}

}  // namespace tqv::session::detail
