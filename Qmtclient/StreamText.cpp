#include "Qmtclient/StreamText.h"

#include <algorithm>
#include <vector>

#include "platform/com/com_ptr.h"

namespace qmt {

namespace {

// Reads exactly size bytes; false when the stream has fewer.
bool ReadExactly(IStream* stream, void* into, ULONG size) {
  ULONG got = 0;
  return SUCCEEDED(stream->Read(into, size, &got)) && got == size;
}

}  // namespace

bool TryReadStreamText(IStorage* storage, std::u16string_view name, std::u16string* text) {
  text->clear();
  if (!storage) return false;
  const std::u16string wanted(name);
  tqv::com::ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(wanted.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put())))
    return false;
  unsigned char head[4];
  if (!ReadExactly(stream.Get(), head, 4)) return true;  // an empty stream holds an empty text
  const std::uint32_t count = head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint32_t(head[3]) << 24);
  // Read in pieces: memory follows the bytes actually there, not the count.
  std::vector<unsigned char> bytes;
  unsigned char piece[4096];
  while (bytes.size() < count) {
    ULONG got = 0;
    const ULONG want = static_cast<ULONG>(std::min<std::size_t>(sizeof piece, count - bytes.size()));
    if (FAILED(stream->Read(piece, want, &got)) || got == 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;  // the terminator (or an early end)
    text->push_back(c);
  }
  return true;
}

std::u16string ReadStreamText(IStorage* storage, std::u16string_view name) {
  std::u16string text;
  TryReadStreamText(storage, name, &text);
  return text;
}

HRESULT WriteStringStream(IStream* stream, const std::u16string* text) {
  std::vector<unsigned char> bytes(4, 0);
  if (text) {
    const std::uint32_t count = static_cast<std::uint32_t>((text->size() + 1) * 2);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(count >> (8 * i));
    for (char16_t c : *text) {
      bytes.push_back(static_cast<unsigned char>(c & 0xFF));
      bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
  return hr;
}

}  // namespace qmt
