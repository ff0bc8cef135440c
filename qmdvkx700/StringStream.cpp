#include "qmdvkx700/StringStream.h"

#include <vector>

#include "platform/com/com_ptr.h"

namespace qmd {

HRESULT WriteStringStream(IStream* stream, const char16_t* text, size_t length) {
  if (!stream) return E_POINTER;
  std::vector<unsigned char> bytes;
  std::uint32_t count = text ? static_cast<std::uint32_t>((length + 1) * 2) : 0;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(count >> (8 * i)));
  if (text) {
    for (size_t i = 0; i < length; ++i) {
      bytes.push_back(static_cast<unsigned char>(text[i] & 0xFF));
      bytes.push_back(static_cast<unsigned char>(text[i] >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadStringStream(IStream* stream, std::u16string& text, bool* isNull) {
  if (!stream) return E_POINTER;
  unsigned char head[4] = {};
  ULONG got = 0;
  HRESULT hr = stream->Read(head, 4, &got);
  if (FAILED(hr)) return hr;
  if (got != 4) return STG_E_READFAULT;
  std::uint32_t count = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  text.clear();
  if (isNull) *isNull = count == 0;
  if (count == 0) return S_OK;
  // The count comes from a file or another process: it must fit in what
  // the stream holds after it before anything is made of that size.
  std::uint64_t position = 0;
  STATSTG stat{};
  hr = stream->Seek(0, STREAM_SEEK_CUR, &position);
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  if (position > stat.cbSize || count > stat.cbSize - position) return STG_E_DOCFILECORRUPT;
  std::vector<unsigned char> bytes(count);
  hr = stream->Read(bytes.data(), count, &got);
  if (FAILED(hr)) return hr;
  if (got != count) return STG_E_READFAULT;
  for (size_t i = 0; i + 1 < got; i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return S_OK;
}

HRESULT AddStringStream(IStorage* storage, const char16_t* name, const std::u16string& text) {
  if (!storage) return E_POINTER;
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
  if (FAILED(hr)) return hr;
  return WriteStringStream(stream.Get(), text.data(), text.size());
}

}  // namespace qmd
