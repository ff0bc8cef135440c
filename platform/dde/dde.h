#pragma once
// Raw DDE: the message numbers, the structures at the head of DDE global
// memory blocks, and the packing of two values into one lParam. The
// messages are ordinary window messages of the session; when one crosses to
// another process its global memory is copied there and the receiver gets a
// handle of its own (atoms are the session's global atoms).
#include <string>

#include "platform/memory/hglobal.h"
#include "platform/session/queue.h"

inline constexpr UINT WM_DDE_INITIATE = 0x03E0;
inline constexpr UINT WM_DDE_TERMINATE = 0x03E1;
inline constexpr UINT WM_DDE_ADVISE = 0x03E2;
inline constexpr UINT WM_DDE_UNADVISE = 0x03E3;
inline constexpr UINT WM_DDE_ACK = 0x03E4;
inline constexpr UINT WM_DDE_DATA = 0x03E5;
inline constexpr UINT WM_DDE_REQUEST = 0x03E6;
inline constexpr UINT WM_DDE_POKE = 0x03E7;
inline constexpr UINT WM_DDE_EXECUTE = 0x03E8;

// Flag bits of the first word of the blocks below.
inline constexpr WORD DDE_FACK = 0x8000;
inline constexpr WORD DDE_FBUSY = 0x4000;
inline constexpr WORD DDE_FDEFERUPD = 0x4000;
inline constexpr WORD DDE_FACKREQ = 0x8000;
inline constexpr WORD DDE_FRELEASE = 0x2000;
inline constexpr WORD DDE_FREQUESTED = 0x1000;
inline constexpr WORD DDE_FRESPONSE = 0x1000;
inline constexpr WORD DDE_FAPPSTATUS = 0x00FF;

struct DDEACK {
  unsigned short bAppReturnCode : 8, reserved : 6, fBusy : 1, fAck : 1;
};
struct DDEADVISE {
  unsigned short reserved : 14, fDeferUpd : 1, fAckReq : 1;
  short cfFormat;
};
struct DDEDATA {
  unsigned short unused : 12, fResponse : 1, fRelease : 1, reserved : 1, fAckReq : 1;
  short cfFormat;
  BYTE Value[1];
};
struct DDEPOKE {
  unsigned short unused : 13, fRelease : 1, fReserved : 2;
  short cfFormat;
  BYTE Value[1];
};
static_assert(sizeof(DDEACK) == 2);

LPARAM PackDDElParam(UINT msg, UINT_PTR lo, UINT_PTR hi);
BOOL UnpackDDElParam(UINT msg, LPARAM lParam, UINT_PTR* lo, UINT_PTR* hi);
BOOL FreeDDElParam(UINT msg, LPARAM lParam);
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR lo, UINT_PTR hi);

namespace tqv::dde {

// A DDEDATA/DDEPOKE block: the flags word, the clipboard format, the value
// bytes; moveable, shareable and zero-filled.
HGLOBAL MakeDataBlock(WORD flags, short format, const void* value, std::size_t size);
// Reads such a block; false when it is shorter than its header.
bool ReadDataBlock(HGLOBAL block, WORD* flags, short* format, std::string* value);
// A client takes a WM_DDE_ACK in: the lParam is unpacked and freed, and
// what it holds is let go: the application and topic atoms of the answer to
// an initiate (the client has no partner yet: *partner is null, and becomes
// the answering window), else the item atom, or the command block an
// execute's acknowledgement hands back. Returns the status word (0 for the
// answer to an initiate).
WORD TakeAck(HWND* partner, WPARAM wParam, LPARAM lParam);

}  // namespace tqv::dde
