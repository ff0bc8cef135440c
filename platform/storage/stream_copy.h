#pragma once
// Pieces of IStream shared by every stream kind of this layer: CopyTo done by
// reading the source and writing the target in chunks, and Seek.
#include <cstdint>

#include "platform/storage/storage_interfaces.h"

namespace tqv::storage {

HRESULT CopyStreamBytes(IStream* from, IStream* to, std::uint64_t cb, std::uint64_t* pcbRead,
                        std::uint64_t* pcbWritten);

// IStream::Seek on a stream of size bytes whose position is pos: moves pos
// from the origin (STREAM_SEEK_SET/CUR/END); a position before the start or
// an unknown origin is STG_E_INVALIDFUNCTION and leaves pos as it was.
HRESULT SeekStream(std::uint64_t& pos, std::uint64_t size, std::int64_t move, DWORD origin,
                   std::uint64_t* newPosition);

// Fills a STATSTG name with a copy made by CoTaskMemAlloc (null for an empty name).
LPOLESTR CopyName(const char16_t* name, std::size_t length);

}  // namespace tqv::storage
