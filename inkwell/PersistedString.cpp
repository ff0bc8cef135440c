#include "inkwell/PersistedString.h"

#include <algorithm>

#include "platform/com/com_ptr.h"

namespace inkwell {

HRESULT ReadPersistedString(IStream* stream, std::u16string& text) {
  if (!stream) return E_POINTER;
  unsigned char head[4] = {};
  ULONG got = 0;
  HRESULT hr = stream->Read(head, sizeof head, &got);
  if (FAILED(hr)) return hr;
  if (got != sizeof head) return STG_E_READFAULT;
  const ULONG count = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<ULONG>(head[3]) << 24);
  text.clear();
  if (count == 0) return S_OK;
  // Read in blocks, so that a count beyond the stream's bytes allocates no
  // more than the stream holds.
  std::string bytes;
  char block[65536];
  while (bytes.size() < count) {
    const ULONG want = static_cast<ULONG>(std::min<size_t>(sizeof block, count - bytes.size()));
    hr = stream->Read(block, want, &got);
    if (FAILED(hr)) return hr;
    if (got == 0) return STG_E_READFAULT;
    bytes.append(block, got);
  }
  text.reserve(count / 2);
  for (ULONG i = 0; i + 1 < count; i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return S_OK;
}

HRESULT WritePersistedString(IStream* stream, std::u16string_view text) {
  if (!stream) return E_POINTER;
  const size_t count = (text.size() + 1) * 2;
  std::string bytes(4 + count, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[4 + 2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[5 + 2 * i] = static_cast<char>(text[i] >> 8);
  }
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

HRESULT ReadPersistedStream(IStorage* storage, std::u16string_view name, std::u16string& text, bool* opened) {
  if (opened) *opened = false;
  if (!storage) return E_POINTER;
  std::u16string n(name);
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(n.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  if (opened) *opened = true;
  return ReadPersistedString(stream.Get(), text);
}

}  // namespace inkwell
