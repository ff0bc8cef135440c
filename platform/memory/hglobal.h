#pragma once
// Global memory handles (GlobalAlloc and friends) and the task allocator
// (CoTaskMemAlloc). Handles are process-local; blocks that cross processes
// are copied by value by the session layer.
#include <cstddef>
#include <string>

#include "platform/base/win_types.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// nullptr with GetLastError 8 when the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Resizes, keeping the contents (new bytes zeroed with GMEM_ZEROINIT).
HGLOBAL GlobalReAlloc(HGLOBAL mem, std::size_t bytes, UINT flags);
void* GlobalLock(HGLOBAL mem);
// TRUE while the block is still locked after this unlock.
BOOL GlobalUnlock(HGLOBAL mem);
std::size_t GlobalSize(HGLOBAL mem);
// nullptr on success, the handle on failure (as Windows does).
HGLOBAL GlobalFree(HGLOBAL mem);
UINT GlobalFlags(HGLOBAL mem);

namespace tqv::memory {

// A movable block of the bytes of `bytes` from `offset` on, which it takes
// over where they are instead of copying them (a large buffer that arrived
// whole, such as a block in a call's reply); they are copied once only if
// the block grows past them. nullptr with GetLastError 87 when offset lies
// past the end, 8 when the memory cannot be had.
HGLOBAL GlobalFromBytes(std::string&& bytes, std::size_t offset);

}  // namespace tqv::memory

void* CoTaskMemAlloc(std::size_t bytes);
void* CoTaskMemRealloc(void* p, std::size_t bytes);
void CoTaskMemFree(void* p);
