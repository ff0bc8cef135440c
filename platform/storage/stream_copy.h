#pragma once
// IStream::CopyTo done by reading the source and writing the target in
// chunks, for every stream kind of this layer.
#include <cstdint>

#include "platform/storage/storage_interfaces.h"

namespace tqv::storage {

HRESULT CopyStreamBytes(IStream* from, IStream* to, std::uint64_t cb, std::uint64_t* pcbRead,
                        std::uint64_t* pcbWritten);

// Fills a STATSTG name with a copy made by CoTaskMemAlloc (null for an empty name).
LPOLESTR CopyName(const char16_t* name, std::size_t length);

}  // namespace tqv::storage
