/*
 * Turns storages and streams into byte vectors and back by way of global memory. StorageToBytes
 * first asks WriteRootImage for the image. Only when that answers E_NOINTERFACE does it copy the
 * storage into a transacted compound file on global memory and image that instead. BytesToStorage
 * and BytesToStream copy the bytes into a movable global block: BlockToStorage wraps a block in
 * lock bytes and opens the compound file on it, while the stream takes the block directly.
 * StreamToBytes reads from the start and puts the position back.
 */
#include "platform/storage/value_form.h"

#include <cstring>
#include <new>

#include "platform/memory/hglobal.h"
#include "platform/storage/docfile.h"

namespace tqv::storage {
namespace {

constexpr DWORD kMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

HGLOBAL BlockOf(const BYTE* data, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  // A zero size returns the block uncopied, and a null handle tells callers that allocation
  // failed.
  if (h == nullptr || size == 0) return h;
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  std::memcpy(p, data, size);
  GlobalUnlock(h);
  return h;
}

// The image of a compound file's root written straight into bytes.
HRESULT ImageInto(IStorage* root, std::vector<BYTE>* bytes) {
  HRESULT hr;
  try {
    // The callback sizes the vector to the image and returns its buffer, so the image is written
    // in place; a failed resize throws bad_alloc, which becomes E_OUTOFMEMORY.
    hr = WriteRootImage(root, [bytes](std::size_t size) {
      bytes->resize(size);
      return bytes->data();
    });
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  // A failure leaves no partial image behind.
  if (hr < 0) bytes->clear();
  return hr;
}

}  // namespace

// The root of a compound file opened here gives the image of its tree as it
// stands (class and state bits included). Any other storage is first copied
// into a compound file kept in memory, transacted and never committed, so
// that its image too is made once, straight into the bytes.
HRESULT StorageToBytes(IStorage* storage, std::vector<BYTE>* bytes) {
  if (storage == nullptr || bytes == nullptr) return E_POINTER;
  bytes->clear();
  HRESULT hr = ImageInto(storage, bytes);
  // Any other result, success or failure, is final, and success codes such as S_FALSE are returned
  // as S_OK.
  if (hr != E_NOINTERFACE) return hr < 0 ? hr : S_OK;
  ILockBytes* lockBytes = nullptr;
  // TRUE lets the lock bytes free their memory when they are released at the end.
  hr = CreateILockBytesOnHGlobal(nullptr, TRUE, &lockBytes);
  if (hr < 0) return hr;
  IStorage* image = nullptr;
  hr = StgCreateDocfileOnILockBytes(lockBytes, kMode | STGM_TRANSACTED, 0, &image);
  if (hr >= 0) {
    hr = storage->CopyTo(0, nullptr, nullptr, image);
    STATSTG st;
    // A failed Stat does not fail the copy, and a null class or zero state bits are left unset.
    if (hr >= 0 && storage->Stat(&st, STATFLAG_NONAME) >= 0) {
      if (!(st.clsid == GUID_NULL)) image->SetClass(st.clsid);
      if (st.grfStateBits) image->SetStateBits(st.grfStateBits, 0xFFFFFFFF);
    }
    if (hr >= 0) hr = ImageInto(image, bytes);
    image->Release();
  }
  // Releasing the lock bytes after the image frees the temporary compound file.
  lockBytes->Release();
  return hr < 0 ? hr : S_OK;
}

HRESULT BytesToStorage(const BYTE* data, std::size_t size, IStorage** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // A null pointer is accepted only with size 0.
  if (data == nullptr && size != 0) return E_POINTER;
  HGLOBAL h = BlockOf(data, size);
  if (h == nullptr) return E_OUTOFMEMORY;
  return BlockToStorage(h, out);
}

HRESULT BlockToStorage(HGLOBAL h, IStorage** out) {
  if (out == nullptr) {
    GlobalFree(h);
    return E_POINTER;
  }
  *out = nullptr;
  ILockBytes* lockBytes = nullptr;
  // From here the lock bytes own the block, so a failed open frees it through their release, and a
  // successful one keeps it alive through the storage.
  HRESULT hr = CreateILockBytesOnHGlobal(h, TRUE, &lockBytes);
  if (hr < 0) {
    GlobalFree(h);
    return hr;
  }
  hr = StgOpenStorageOnILockBytes(lockBytes, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, out);
  lockBytes->Release();
  return hr;
}

HRESULT StreamToBytes(IStream* stream, std::vector<BYTE>* bytes) {
  if (stream == nullptr || bytes == nullptr) return E_POINTER;
  bytes->clear();
  std::uint64_t pos = 0;
  HRESULT hr = stream->Seek(0, STREAM_SEEK_CUR, &pos);
  if (hr < 0) return hr;
  hr = stream->Seek(0, STREAM_SEEK_SET, nullptr);
  if (hr < 0) return hr;
  BYTE chunk[65536];
  for (;;) {
    ULONG got = 0;
    hr = stream->Read(chunk, sizeof chunk, &got);
    // A failing Read ends the loop with its HRESULT and keeps what was read before it.
    if (hr < 0) break;
    // The S_FALSE of a short read is turned into S_OK.
    hr = S_OK;
    if (got == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  // The saved position is restored after success and read failure alike.
  stream->Seek(static_cast<std::int64_t>(pos), STREAM_SEEK_SET, nullptr);
  return hr;
}

HRESULT BytesToStream(const BYTE* data, std::size_t size, IStream** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (data == nullptr && size != 0) return E_POINTER;
  HGLOBAL h = BlockOf(data, size);
  if (h == nullptr) return E_OUTOFMEMORY;
  // With TRUE the stream frees the block on release; when no stream was made, the block is freed
  // here.
  HRESULT hr = CreateStreamOnHGlobal(h, TRUE, out);
  if (hr < 0) GlobalFree(h);
  return hr;
}

}  // namespace tqv::storage
