#pragma once
// Packed DDE lParams: a process-local table of (low, high) pairs, because a
// global memory handle does not fit in half of an lParam. The public names
// (PackDDElParam and friends) are in platform/dde.
#include <cstdint>

#include "platform/session/handles.h"

namespace tqv::session::dde {

// Packs only for WM_DDE_ACK, WM_DDE_ADVISE, WM_DDE_DATA and WM_DDE_POKE;
// other messages get the plain pair of words (WM_DDE_EXECUTE: hi itself).
LPARAM Pack(UINT msg, UINT_PTR lo, UINT_PTR hi);
// True for a packed lParam of this process.
bool IsPacked(LPARAM lParam);
// Gives the pair of a packed lParam, or the low and high words of a plain
// one (WM_DDE_EXECUTE: 0 and the lParam).
bool Unpack(UINT msg, LPARAM lParam, UINT_PTR* lo, UINT_PTR* hi);
// Lets a packed pair go; a plain value has nothing to free (TRUE).
bool Free(UINT msg, LPARAM lParam);
LPARAM Reuse(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR lo, UINT_PTR hi);

inline constexpr UINT kInitiate = 0x03E0;
inline constexpr UINT kTerminate = 0x03E1;
inline constexpr UINT kAdvise = 0x03E2;
inline constexpr UINT kUnadvise = 0x03E3;
inline constexpr UINT kAck = 0x03E4;
inline constexpr UINT kData = 0x03E5;
inline constexpr UINT kRequest = 0x03E6;
inline constexpr UINT kPoke = 0x03E7;
inline constexpr UINT kExecute = 0x03E8;

}  // namespace tqv::session::dde
