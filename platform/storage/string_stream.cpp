/*
 * Encodes and decodes the counted string stream. Writing builds the whole byte form first and
 * hands it to the stream in one call. Reading takes the 4-byte count, then pulls at most kPiece
 * bytes per read until the count is met or the stream ends. Only then does it decide the shape and
 * decode UTF-16LE units up to the first zero. The IStorage overloads only open or create the named
 * stream and pass it to the IStream ones.
 */
#include "platform/storage/string_stream.h"

#include <algorithm>

#include "platform/com/com_ptr.h"

namespace tqv::storage {

namespace {

// Bytes read at a time: what a count beyond the stream can make this take.
constexpr std::uint32_t kPiece = 65536;

std::uint32_t LittleEndian32(const unsigned char* b) {
  // b[3] is widened before the shift, so the top byte never lands in the sign bit of an int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

}  // namespace

std::string EncodeStringStream(std::optional<std::u16string_view> text) {
  // For "ab" the count is 6 and the bytes are 06 00 00 00 61 00 62 00 00 00. nullopt gives the
  // four zero bytes alone, and an empty text gives a count of 2.
  const std::uint32_t count = text ? static_cast<std::uint32_t>((text->size() + 1) * 2) : 0;
  std::string bytes;
  bytes.reserve(4 + count);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
  if (text) {
    for (char16_t c : *text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
  }
  return bytes;
}

HRESULT WriteStringStream(IStream* stream, std::optional<std::u16string_view> text) {
  if (!stream) return E_POINTER;
  const std::string bytes = EncodeStringStream(text);
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CreateStringStream(IStorage* storage, std::u16string_view name, std::optional<std::u16string_view> text) {
  if (!storage) return E_POINTER;
  const std::u16string n(name);
  com::ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(n.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
  if (FAILED(hr)) return hr;
  return WriteStringStream(stream.Get(), text);
}

HRESULT ReadStringStream(IStream* stream, StringStreamText& out) {
  out = StringStreamText{};
  if (!stream) return E_POINTER;
  unsigned char head[4] = {};
  HRESULT hr = stream->Read(head, sizeof head, &out.countBytes);
  if (FAILED(hr)) return hr;
  // One to three bytes leave the default kNoCount, and countBytes says how many arrived. That is
  // how a caller tells an empty stream from a broken count.
  if (out.countBytes < sizeof head) return S_OK;  // kNoCount
  out.count = LittleEndian32(head);
  if (out.count == 0) {
    out.shape = StringStreamText::kNull;
    return S_OK;
  }
  std::string bytes;
  while (bytes.size() < out.count) {
    const std::size_t had = bytes.size();
    const ULONG want = static_cast<ULONG>(std::min<std::size_t>(kPiece, out.count - had));
    // The buffer grows by each request and shrinks to what came. A count of 1000000 over 10 bytes
    // costs one 65536-byte request, then a zero-length read ends the loop with kCut.
    bytes.resize(had + want);
    ULONG got = 0;
    hr = stream->Read(bytes.data() + had, want, &got);
    if (FAILED(hr)) return hr;
    bytes.resize(had + got);
    if (got == 0) break;
  }
  out.shape = bytes.size() < out.count ? StringStreamText::kCut : StringStreamText::kText;
  out.text.reserve(bytes.size() / 2);
  // The bound i + 1 < size drops an odd trailing byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c == 0) break;
    out.text.push_back(c);
  }
  return S_OK;
}

HRESULT ReadStringStream(IStorage* storage, std::u16string_view name, StringStreamText& out, bool* opened) {
  out = StringStreamText{};
  if (opened) *opened = false;
  if (!storage) return E_POINTER;
  const std::u16string n(name);
  com::ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(n.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  if (opened) *opened = true;
  return ReadStringStream(stream.Get(), out);
}

HRESULT ReadWholeStringStream(IStorage* storage, std::u16string_view name, std::u16string* text) {
  text->clear();
  StringStreamText got;
  HRESULT hr = ReadStringStream(storage, name, got);
  if (FAILED(hr)) return hr;
  if (got.shape == StringStreamText::kNoCount) return got.countBytes == 0 ? S_OK : STG_E_DOCFILECORRUPT;
  if (!got.whole()) return STG_E_DOCFILECORRUPT;
  *text = std::move(got.text);
  return S_OK;
}

}  // namespace tqv::storage
