#pragma once
// A new, empty compound file in memory (lock bytes on global memory), the
// storage tests and benchmarks fill and hand over; null when it cannot be
// made.
#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"

namespace tqv::testing {

inline tqv::com::ComPtr<IStorage> MemoryStorage() {
  tqv::com::ComPtr<ILockBytes> bytes;
  tqv::com::ComPtr<IStorage> storage;
  if (CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()) == S_OK)
    StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage.Put());
  return storage;
}

}  // namespace tqv::testing
