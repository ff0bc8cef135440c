/*
 * Shared IStream pieces. CopyStreamBytes copies between any two streams through a 64 KiB buffer.
 * SeekStream works out a new position for streams that keep their own position and size. CopyName
 * makes the CoTaskMemAlloc copy of a name that a STATSTG hands to its caller.
 */
#include "platform/storage/stream_copy.h"

#include <cstring>
#include <vector>

#include "platform/memory/hglobal.h"

namespace tqv::storage {

HRESULT CopyStreamBytes(IStream* from, IStream* to, std::uint64_t cb, std::uint64_t* pcbRead,
                        std::uint64_t* pcbWritten) {
  if (pcbRead) *pcbRead = 0;
  if (pcbWritten) *pcbWritten = 0;
  if (to == nullptr) return STG_E_INVALIDPOINTER;
  std::vector<unsigned char> chunk(64 * 1024);
  std::uint64_t readTotal = 0;
  std::uint64_t writtenTotal = 0;
  HRESULT hr = S_OK;
  while (readTotal < cb) {
    ULONG want = static_cast<ULONG>(std::min<std::uint64_t>(chunk.size(), cb - readTotal));
    ULONG got = 0;
    hr = from->Read(chunk.data(), want, &got);
    if (hr < 0) break;
    // Success codes other than S_OK are folded into S_OK, so the result is either S_OK or the
    // failure that stopped the copy.
    hr = S_OK;
    if (got == 0) break;
    readTotal += got;
    ULONG put = 0;
    hr = to->Write(chunk.data(), got, &put);
    writtenTotal += put;
    if (hr < 0) break;
    hr = S_OK;
    // A short read means the source ran out. With cb at 100 and 4 bytes left, one pass reads and
    // writes 4 bytes and stops.
    if (got < want) break;
  }
  if (pcbRead) *pcbRead = readTotal;
  if (pcbWritten) *pcbWritten = writtenTotal;
  return hr;
}

LPOLESTR CopyName(const char16_t* name, std::size_t length) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(char16_t)));
  if (out == nullptr) return nullptr;
  if (length) std::memcpy(out, name, length * sizeof(char16_t));
  out[length] = 0;
  return out;
}

HRESULT SeekStream(std::uint64_t& pos, std::uint64_t size, std::int64_t move, DWORD origin,
                   std::uint64_t* newPosition) {
  std::int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(pos); break;
    case STREAM_SEEK_END: base = static_cast<std::int64_t>(size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  std::int64_t target = base + move;
  // Only a negative target is refused. A position past size is accepted as it is.
  if (target < 0) return STG_E_INVALIDFUNCTION;
  pos = static_cast<std::uint64_t>(target);
  if (newPosition) *newPosition = pos;
  return S_OK;
}

}  // namespace tqv::storage
