#pragma once
// Storages and streams by value, for calls between processes: a storage
// travels as the image of a compound file holding its tree (classes and
// state bits included), a stream as its bytes. The receiving side gets a
// writable storage or stream on global memory holding the same content.
// The signatures fit the object model's value hooks (tqv::com::rpc::ValueHooks).
#include <cstddef>
#include <vector>

#include "platform/storage/storage_interfaces.h"

namespace tqv::storage {

HRESULT StorageToBytes(IStorage* storage, std::vector<BYTE>* bytes);
HRESULT BytesToStorage(const BYTE* data, std::size_t size, IStorage** out);
// The same from a movable block of global memory holding the image, which
// the storage takes over (freed when the storage goes, or at once when it
// cannot be opened).
HRESULT BlockToStorage(HGLOBAL block, IStorage** out);
// The whole stream, whatever its position (which is kept).
HRESULT StreamToBytes(IStream* stream, std::vector<BYTE>* bytes);
// A stream positioned at its start.
HRESULT BytesToStream(const BYTE* data, std::size_t size, IStream** out);

}  // namespace tqv::storage
