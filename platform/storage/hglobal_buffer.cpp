/*
 * Keeps one global memory block and its logical size under a mutex, so the lock-bytes and stream
 * objects sharing the buffer see each other's reads, writes and size changes. Size, SetSize,
 * ReadAt, WriteAt, Replace and Peek each take the mutex and resize through SetSizeLocked.
 * SetSizeLocked reallocates with GlobalReAlloc and records the new handle and size only on
 * success. ReadAt and WriteAt lock the block just for their copy, while Replace and Peek hand the
 * locked bytes to a callback with the mutex still held. The destructor frees the block only when
 * deleteOnRelease was given.
 */
#include "platform/storage/hglobal_buffer.h"

#include <cstring>

namespace tqv::storage {

HGlobalBuffer::~HGlobalBuffer() {
  if (deleteOnRelease_ && handle_ != nullptr) GlobalFree(handle_);
}

// A null handle gets a fresh zero-length movable block and size 0. Otherwise the size is whatever
// GlobalSize reports, so a block may start larger than anything written into it.
std::shared_ptr<HGlobalBuffer> HGlobalBuffer::Make(HGLOBAL h, bool deleteOnRelease, HRESULT* hr) {
  std::uint64_t size = 0;
  if (h == nullptr) {
    h = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (h == nullptr) {
      *hr = E_OUTOFMEMORY;
      return nullptr;
    }
  } else {
    if ((GlobalFlags(h) & 0x8000u) != 0) {  // not a handle of ours
      *hr = E_INVALIDARG;
      return nullptr;
    }
    size = GlobalSize(h);
  }
  *hr = S_OK;
  return std::make_shared<HGlobalBuffer>(h, deleteOnRelease, size);
}

std::uint64_t HGlobalBuffer::Size() {
  std::lock_guard lock(mutex_);
  return size_;
}

HRESULT HGlobalBuffer::SetSizeLocked(std::uint64_t size, bool zeroFill) {
  if (size == size_) return S_OK;
  // Sizes above half the address range are refused as a full medium before any reallocation is
  // tried.
  if (size > SIZE_MAX / 2) return STG_E_MEDIUMFULL;
  HGLOBAL again =
      GlobalReAlloc(handle_, static_cast<std::size_t>(size), zeroFill ? GMEM_MOVEABLE | GMEM_ZEROINIT : GMEM_MOVEABLE);
  // On failure handle_ and size_ stay as they were, so the old block remains valid and unchanged.
  if (again == nullptr) return STG_E_MEDIUMFULL;
  handle_ = again;
  size_ = size;
  return S_OK;
}

HRESULT HGlobalBuffer::SetSize(std::uint64_t size) {
  std::lock_guard lock(mutex_);
  return SetSizeLocked(size, true);
}

HRESULT HGlobalBuffer::ReadAt(std::uint64_t offset, void* pv, ULONG cb, ULONG* done) {
  std::lock_guard lock(mutex_);
  *done = 0;
  if (offset >= size_ || cb == 0) return S_OK;
  // Reads stop at the logical end. With size 100, offset 90 and cb 20, n is 10 and *done becomes
  // 10.
  std::uint64_t n = std::min<std::uint64_t>(cb, size_ - offset);
  auto* p = static_cast<unsigned char*>(GlobalLock(handle_));
  if (p == nullptr) return STG_E_READFAULT;
  std::memcpy(pv, p + offset, static_cast<std::size_t>(n));
  GlobalUnlock(handle_);
  *done = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT HGlobalBuffer::Replace(const std::function<bool(const Place& place)>& write) {
  std::lock_guard lock(mutex_);
  HRESULT hr = S_OK;
  unsigned char* bytes = nullptr;
  // hr records the outcome of place, so a failed resize or lock is what Replace returns, whatever
  // write answers afterwards.
  const Place place = [&](std::size_t size) -> unsigned char* {
    hr = SetSizeLocked(size, false);
    if (hr != S_OK || size == 0) return nullptr;
    bytes = static_cast<unsigned char*>(GlobalLock(handle_));
    if (bytes == nullptr) {
      SetSizeLocked(0, false);  // no unwritten bytes stay visible
      hr = STG_E_WRITEFAULT;
    }
    return bytes;
  };
  const bool written = write(place);
  if (bytes != nullptr) GlobalUnlock(handle_);
  // A write that fails after place succeeded reports STG_E_WRITEFAULT. An earlier error from place
  // is returned as it was.
  if (!written && hr == S_OK) hr = STG_E_WRITEFAULT;
  return hr;
}

HRESULT HGlobalBuffer::Peek(const std::function<void(const unsigned char*, std::size_t)>& read) {
  std::lock_guard lock(mutex_);
  if (size_ == 0) {
    read(nullptr, 0);
    return S_OK;
  }
  auto* p = static_cast<const unsigned char*>(GlobalLock(handle_));
  if (p == nullptr) return STG_E_READFAULT;
  read(p, static_cast<std::size_t>(size_));
  GlobalUnlock(handle_);
  return S_OK;
}

HRESULT HGlobalBuffer::WriteAt(std::uint64_t offset, const void* pv, ULONG cb, ULONG* done) {
  std::lock_guard lock(mutex_);
  *done = 0;
  if (cb == 0) return S_OK;
  // Growth leaves the bytes about to be written as they come; only a gap
  // between the old end and the offset is zeroed.
  const std::uint64_t oldSize = size_;
  if (offset + cb > size_) {
    HRESULT hr = SetSizeLocked(offset + cb, false);
    if (hr != S_OK) return hr;
  }
  auto* p = static_cast<unsigned char*>(GlobalLock(handle_));
  if (p == nullptr) {
    SetSizeLocked(oldSize, false);  // no unwritten bytes stay visible
    return STG_E_WRITEFAULT;
  }
  // Example: old size 10, offset 16 and cb 4 grow the block to 20, zero bytes 10 to 15 and copy
  // into bytes 16 to 19.
  if (offset > oldSize) std::memset(p + oldSize, 0, static_cast<std::size_t>(offset - oldSize));
  std::memcpy(p + offset, pv, cb);
  GlobalUnlock(handle_);
  *done = cb;
  return S_OK;
}

}  // namespace tqv::storage
