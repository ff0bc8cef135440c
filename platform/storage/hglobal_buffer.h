#pragma once
// Global memory shared by the byte arrays and streams made on it: the handle,
// the logical size, and whether the handle is freed with the last user.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/memory/hglobal.h"
#include "platform/storage/storage_interfaces.h"

namespace tqv::storage {

class HGlobalBuffer {
 public:
  HGlobalBuffer(HGLOBAL h, bool deleteOnRelease, std::uint64_t size)
      : handle_(h), deleteOnRelease_(deleteOnRelease), size_(size) {}
  ~HGlobalBuffer();
  HGlobalBuffer(const HGlobalBuffer&) = delete;
  HGlobalBuffer& operator=(const HGlobalBuffer&) = delete;

  // A new buffer on the handle (a new movable block for a null handle).
  static std::shared_ptr<HGlobalBuffer> Make(HGLOBAL h, bool deleteOnRelease, HRESULT* hr);

  HGLOBAL handle() const { return handle_; }
  bool deleteOnRelease() const { return deleteOnRelease_; }
  std::uint64_t Size();
  HRESULT SetSize(std::uint64_t size);
  // Copies out what lies at the offset; *done gets the count copied.
  HRESULT ReadAt(std::uint64_t offset, void* pv, ULONG cb, ULONG* done);
  // Writes at the offset, growing the block as needed.
  HRESULT WriteAt(std::uint64_t offset, const void* pv, ULONG cb, ULONG* done);
  // Replaces the whole content in place: `write` gets `place`, which sets the
  // size without zeroing anything and answers where the bytes go (null when
  // the memory cannot be had); `write` then writes every byte and answers
  // whether it did.
  using Place = std::function<unsigned char*(std::size_t size)>;
  HRESULT Replace(const std::function<bool(const Place& place)>& write);
  // Lets `read` see the whole content in place (no copy), the buffer held
  // still meanwhile; STG_E_READFAULT when the block cannot be locked.
  HRESULT Peek(const std::function<void(const unsigned char* bytes, std::size_t size)>& read);

 private:
  // New bytes are zeroed unless the caller writes them next.
  HRESULT SetSizeLocked(std::uint64_t size, bool zeroFill);

  std::mutex mutex_;
  HGLOBAL handle_;
  bool deleteOnRelease_;
  std::uint64_t size_;
};

// Lets the lock-bytes object on global memory ask the compound file open on
// it to write itself out before the handle is given away.
class FlushHook {
 public:
  virtual ~FlushHook() = default;
  virtual void FlushToLockBytes() = 0;
};

// {8D1F36A2-5B55-4C8A-9E5E-2C3B7A7E0F11}: answered by the objects made here on
// global memory, so that their handle can be found again.
inline constexpr IID IID_TqvHGlobalOwner = {0x8D1F36A2, 0x5B55, 0x4C8A, {0x9E, 0x5E, 0x2C, 0x3B, 0x7A, 0x7E, 0x0F, 0x11}};

struct HGlobalOwner {
  // The buffer, once a compound file on it has written itself out.
  virtual std::shared_ptr<HGlobalBuffer> Buffer() = 0;
  // The buffer as it is now (for the compound file's own reading and writing).
  virtual std::shared_ptr<HGlobalBuffer> RawBuffer() = 0;
  // The compound file on this byte array (if any) registers itself here.
  virtual void SetFlushHook(std::weak_ptr<FlushHook> hook) = 0;
  // True when the caller's reference is the only one to this object, nothing
  // else shares its buffer and the memory is freed with it: whatever is
  // written into it now can never be read.
  virtual bool ContentGoesWithLastReference() = 0;

 protected:
  ~HGlobalOwner() = default;
};

}  // namespace tqv::storage
