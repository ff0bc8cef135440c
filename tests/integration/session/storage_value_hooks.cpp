/*
 * Turns an IStorage into the bytes of a compound file image in memory and back, and registers both
 * conversions as the rpc value hooks. StorageToBytes copies the storage into a fresh docfile on
 * HGLOBAL-backed lock bytes and reads that memory out. BytesToStorage puts bytes into a new
 * HGLOBAL and opens a storage on it.
 */
#include "tests/integration/session/storage_value_hooks.h"

#include <cstring>

#include "platform/com/com_ptr.h"
#include "platform/com/rpc.h"
#include "platform/storage/storage_interfaces.h"

namespace tqv::session::testing {
namespace {

using tqv::com::ComPtr;

HRESULT StorageToBytes(IStorage* storage, std::vector<BYTE>* bytes) {
  ComPtr<ILockBytes> lb;
  // A null HGLOBAL lets the lock bytes allocate their own memory; TRUE frees it when the lock
  // bytes are released.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, lb.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IStorage> copy;
  hr = StgCreateDocfileOnILockBytes(lb.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, copy.Put());
  if (FAILED(hr)) return hr;
  hr = storage->CopyTo(0, nullptr, nullptr, copy.Get());
  if (FAILED(hr)) return hr;
  // Commit and release the copy before reading the HGLOBAL, so every change is flushed into the
  // memory read below.
  copy->Commit(0);
  copy.Reset();
  HGLOBAL h = nullptr;
  hr = GetHGlobalFromILockBytes(lb.Get(), &h);
  if (FAILED(hr)) return hr;
  STATSTG st{};
  lb->Stat(&st, 1);
  // cbSize gives the length of the image, which the global block may exceed, so only that many
  // bytes are taken.
  std::size_t n = static_cast<std::size_t>(st.cbSize);
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
  bytes->assign(p, p + n);
  GlobalUnlock(h);
  return S_OK;
}

HRESULT BytesToStorage(const BYTE* data, std::size_t size, IStorage** out) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (h == nullptr) return E_OUTOFMEMORY;
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  ComPtr<ILockBytes> lb;
  // TRUE hands the HGLOBAL to the lock bytes, and the opened storage keeps its memory alive.
  HRESULT hr = CreateILockBytesOnHGlobal(h, TRUE, lb.Put());
  if (FAILED(hr)) return hr;
  return StgOpenStorageOnILockBytes(lb.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, out);
}

}  // namespace

void InstallStorageValueHooks() {
  tqv::com::rpc::ValueHooks hooks = tqv::com::rpc::GetValueHooks();
  // Only empty slots are filled, so hooks installed earlier stay in place.
  if (hooks.storageToBytes == nullptr) hooks.storageToBytes = StorageToBytes;
  if (hooks.bytesToStorage == nullptr) hooks.bytesToStorage = BytesToStorage;
  tqv::com::rpc::SetValueHooks(hooks);
}

}  // namespace tqv::session::testing
