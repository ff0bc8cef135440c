// Byte arrays (ILockBytes) and streams on global memory.
#include <cstring>
#include <memory>

#include "platform/storage/com_object.h"
#include "platform/storage/hglobal_buffer.h"
#include "platform/storage/stream_copy.h"

namespace tqv::storage {
namespace {

// QueryInterface of an object over global memory: `self` with a reference
// for the interfaces it implements, its owner view without one (an internal
// view) for IID_TqvHGlobalOwner.
HRESULT QueryHGlobalObject(REFIID iid, void** out, bool implemented, IUnknown* self, HGlobalOwner* owner) {
  // The owner view is handed out without AddRef. It stays valid only while the caller holds its
  // own reference to the object, and it must not be released.
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (implemented) {
    *out = self;
    self->AddRef();
    return S_OK;
  }
  if (iid == IID_TqvHGlobalOwner) {
    *out = owner;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// ContentGoesWithLastReference of an object holding `refs` references to
// itself and `buffer`.
bool ContentGoesWith(ULONG refs, const std::shared_ptr<HGlobalBuffer>& buffer) {
  // refs counts references to the object itself, and use_count counts holders of the buffer,
  // including streams cloned from it. Together with deleteOnRelease, these mean no one can read
  // the block after this reference goes.
  return refs == 1 && buffer.use_count() == 1 && buffer->deleteOnRelease();
}

// Byte array on the shared buffer: reads, writes and sizing go straight to HGlobalBuffer, region
// locking is refused, and Flush has nothing to do.
class HGlobalLockBytes final : public ILockBytes, public HGlobalOwner, RefCounted<HGlobalLockBytes> {
 public:
  explicit HGlobalLockBytes(std::shared_ptr<HGlobalBuffer> buffer) : buffer_(std::move(buffer)) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return QueryHGlobalObject(iid, out, iid == IID_IUnknown || iid == IID_ILockBytes, static_cast<ILockBytes*>(this),
                              this);
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT ReadAt(std::uint64_t offset, void* pv, ULONG cb, ULONG* pcbRead) override {
    // A null buffer is accepted only with a zero count.
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    HRESULT hr = buffer_->ReadAt(offset, pv, cb, &done);
    if (pcbRead) *pcbRead = done;
    return hr;
  }
  HRESULT WriteAt(std::uint64_t offset, const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    HRESULT hr = buffer_->WriteAt(offset, pv, cb, &done);
    if (pcbWritten) *pcbWritten = done;
    return hr;
  }
  HRESULT Flush() override { return S_OK; }
  HRESULT SetSize(std::uint64_t cb) override { return buffer_->SetSize(cb); }
  HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* statstg, DWORD) override {
    if (statstg == nullptr) return STG_E_INVALIDPOINTER;
    *statstg = STATSTG{};
    statstg->type = STGTY_LOCKBYTES;
    statstg->cbSize = buffer_->Size();
    return S_OK;
  }

  std::shared_ptr<HGlobalBuffer> Buffer() override {
    // A compound file registered through SetFlushHook writes itself out first, so the returned
    // buffer holds its current state. An expired hook is skipped.
    if (auto hook = hook_.lock()) hook->FlushToLockBytes();
    return buffer_;
  }
  // Skips the hook, so getting the buffer this way never starts a write-out.
  std::shared_ptr<HGlobalBuffer> RawBuffer() override { return buffer_; }
  void SetFlushHook(std::weak_ptr<FlushHook> hook) override { hook_ = std::move(hook); }
  bool ContentGoesWithLastReference() override { return ContentGoesWith(RefCountImpl(), buffer_); }

 private:
  friend class RefCounted<HGlobalLockBytes>;
  ~HGlobalLockBytes() = default;

  std::shared_ptr<HGlobalBuffer> buffer_;
  std::weak_ptr<FlushHook> hook_;
};

// Stream on the shared buffer with its own position. Clones share the buffer, so writes through
// one are seen by all, but each moves only its own position.
class HGlobalStream final : public IStream, public HGlobalOwner, RefCounted<HGlobalStream> {
 public:
  explicit HGlobalStream(std::shared_ptr<HGlobalBuffer> buffer, std::uint64_t pos = 0)
      : buffer_(std::move(buffer)), pos_(pos) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return QueryHGlobalObject(iid, out, iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream,
                              static_cast<IStream*>(this), this);
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    HRESULT hr = buffer_->ReadAt(pos_, pv, cb, &done);
    // The position advances by the bytes actually read, which is fewer than cb near the end of the
    // buffer.
    pos_ += done;
    if (pcbRead) *pcbRead = done;
    return hr;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    HRESULT hr = buffer_->WriteAt(pos_, pv, cb, &done);
    // A write past the end grows the buffer and zeroes any gap between the old end and pos_.
    pos_ += done;
    if (pcbWritten) *pcbWritten = done;
    return hr;
  }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
    // Seeking uses the buffer's size at this moment, which other objects on the same buffer may
    // change.
    return SeekStream(pos_, buffer_->Size(), move, origin, newPosition);
  }
  // Resizing leaves pos_ alone, so the position may end up past the new end.
  HRESULT SetSize(std::uint64_t newSize) override { return buffer_->SetSize(newSize); }
  HRESULT CopyTo(IStream* target, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) override {
    return CopyStreamBytes(this, target, cb, pcbRead, pcbWritten);
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* statstg, DWORD) override {
    if (statstg == nullptr) return STG_E_INVALIDPOINTER;
    *statstg = STATSTG{};
    statstg->type = STGTY_STREAM;
    statstg->cbSize = buffer_->Size();
    return S_OK;
  }
  HRESULT Clone(IStream** ppstm) override {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    *ppstm = new HGlobalStream(buffer_, pos_);
    return S_OK;
  }

  // A stream takes no flush hook, so Buffer and RawBuffer return the same thing.
  std::shared_ptr<HGlobalBuffer> Buffer() override { return buffer_; }
  std::shared_ptr<HGlobalBuffer> RawBuffer() override { return buffer_; }
  void SetFlushHook(std::weak_ptr<FlushHook>) override {}
  bool ContentGoesWithLastReference() override { return ContentGoesWith(RefCountImpl(), buffer_); }

 private:
  friend class RefCounted<HGlobalStream>;
  ~HGlobalStream() = default;

  std::shared_ptr<HGlobalBuffer> buffer_;
  std::uint64_t pos_;
};

// The pointer comes back without a reference, as QueryHGlobalObject hands it out, so nothing is
// released here. Any answer other than S_OK gives null.
HGlobalOwner* OwnerOf(IUnknown* unknown) {
  if (unknown == nullptr) return nullptr;
  void* p = nullptr;
  if (unknown->QueryInterface(IID_TqvHGlobalOwner, &p) != S_OK) return nullptr;
  return static_cast<HGlobalOwner*>(p);
}

// An object of type Object over hglobal (a new block when it is null).
template <class Object, class Interface>
HRESULT MakeOnHGlobal(HGLOBAL hglobal, BOOL deleteOnRelease, Interface** out) {
  // A null out pointer gives E_INVALIDARG. A failing Make passes its own code through
  // (E_OUTOFMEMORY or E_INVALIDARG) and leaves *out null.
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  HRESULT hr = S_OK;
  auto buffer = HGlobalBuffer::Make(hglobal, deleteOnRelease != FALSE, &hr);
  if (!buffer) return hr;
  *out = new Object(std::move(buffer));
  return S_OK;
}

// The global memory under a lock-bytes or stream object made here.
HRESULT HandleOf(IUnknown* object, HGLOBAL* phglobal) {
  if (phglobal == nullptr) return E_INVALIDARG;
  *phglobal = nullptr;
  auto* owner = OwnerOf(object);
  if (owner == nullptr) return E_INVALIDARG;
  *phglobal = owner->Buffer()->handle();
  return S_OK;
}

}  // namespace
}  // namespace tqv::storage

// The exported entry points sit at global scope, each a thin wrapper over the helpers above.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL hglobal, BOOL deleteOnRelease, ILockBytes** pplkbyt) {
  return tqv::storage::MakeOnHGlobal<tqv::storage::HGlobalLockBytes>(hglobal, deleteOnRelease, pplkbyt);
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* phglobal) {
  return tqv::storage::HandleOf(lockBytes, phglobal);
}

HRESULT CreateStreamOnHGlobal(HGLOBAL hglobal, BOOL deleteOnRelease, IStream** ppstm) {
  return tqv::storage::MakeOnHGlobal<tqv::storage::HGlobalStream>(hglobal, deleteOnRelease, ppstm);
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* phglobal) { return tqv::storage::HandleOf(stream, phglobal); }
