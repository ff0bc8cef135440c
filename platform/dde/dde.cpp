#include "platform/dde/dde.h"

#include <cstring>

#include "platform/session/atoms.h"
#include "platform/session/dde_params.h"

namespace dp = tqv::session::dde;

LPARAM PackDDElParam(UINT msg, UINT_PTR lo, UINT_PTR hi) { return dp::Pack(msg, lo, hi); }

BOOL UnpackDDElParam(UINT msg, LPARAM lParam, UINT_PTR* lo, UINT_PTR* hi) {
  return dp::Unpack(msg, lParam, lo, hi) ? TRUE : FALSE;
}

BOOL FreeDDElParam(UINT msg, LPARAM lParam) { return dp::Free(msg, lParam) ? TRUE : FALSE; }

LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR lo, UINT_PTR hi) {
  return dp::Reuse(lParam, msgIn, msgOut, lo, hi);
}

namespace tqv::dde {

HGLOBAL MakeDataBlock(WORD flags, short format, const void* value, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 4 + size);
  if (h == nullptr) return nullptr;
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  p[0] = static_cast<unsigned char>(flags & 0xFF);
  p[1] = static_cast<unsigned char>(flags >> 8);
  p[2] = static_cast<unsigned char>(static_cast<WORD>(format) & 0xFF);
  p[3] = static_cast<unsigned char>(static_cast<WORD>(format) >> 8);
  if (size > 0 && value != nullptr) std::memcpy(p + 4, value, size);
  GlobalUnlock(h);
  return h;
}

bool ReadDataBlock(HGLOBAL block, WORD* flags, short* format, std::string* value) {
  std::size_t n = GlobalSize(block);
  if (n < 4) return false;
  auto* p = static_cast<const unsigned char*>(GlobalLock(block));
  if (p == nullptr) return false;
  if (flags) *flags = static_cast<WORD>(p[0] | (p[1] << 8));
  if (format) *format = static_cast<short>(static_cast<WORD>(p[2] | (p[3] << 8)));
  if (value) value->assign(reinterpret_cast<const char*>(p + 4), n - 4);
  GlobalUnlock(block);
  return true;
}

WORD TakeAck(HWND* partner, WPARAM wParam, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
  FreeDDElParam(WM_DDE_ACK, lParam);
  if (*partner == nullptr) {
    *partner = reinterpret_cast<HWND>(wParam);
    if (lo) GlobalDeleteAtom(static_cast<ATOM>(lo));
    if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
    return 0;
  }
  // Atoms are words; anything larger is an execute's command block.
  if (hi > 0xFFFF) GlobalFree(reinterpret_cast<HGLOBAL>(hi));
  else if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
  return static_cast<WORD>(lo);
}

}  // namespace tqv::dde
