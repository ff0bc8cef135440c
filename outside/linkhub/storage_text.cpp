#include "outside/linkhub/storage_text.h"

#include "platform/com/com_ptr.h"

namespace tqv::linkhub {

namespace {

constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

}  // namespace

HRESULT NewMemoryStorage(IStorage** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::ComPtr<ILockBytes> bytes;
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  return StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kStreamMode, 0, out);
}

HRESULT CopyToMemoryStorage(IStorage* source, IStorage** out) {
  if (!source || !out) return E_POINTER;
  com::ComPtr<IStorage> copy;
  HRESULT hr = NewMemoryStorage(copy.Put());
  if (FAILED(hr)) return hr;
  hr = source->CopyTo(0, nullptr, nullptr, copy.Get());
  if (FAILED(hr)) return hr;
  *out = copy.Detach();
  return S_OK;
}

HRESULT WriteTextStream(IStorage* storage, std::u16string_view name, std::u16string_view text) {
  std::u16string n(name);
  com::ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(n.c_str(), STGM_CREATE | kStreamMode, 0, 0, stream.Put());
  if (FAILED(hr)) return hr;
  std::string bytes;
  std::uint32_t count = static_cast<std::uint32_t>((text.size() + 1) * 2);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  bytes.append(2, '\0');
  ULONG written = 0;
  hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadTextStream(IStorage* storage, std::u16string_view name, std::u16string* text) {
  text->clear();
  std::u16string n(name);
  com::ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(n.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  STATSTG st{};
  hr = stream->Stat(&st, 1);
  if (FAILED(hr)) return hr;
  std::string bytes(static_cast<std::size_t>(st.cbSize), '\0');
  ULONG got = 0;
  if (!bytes.empty()) {
    hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    if (FAILED(hr)) return hr;
  }
  bytes.resize(got);
  if (bytes.size() < 4) return bytes.empty() ? S_OK : STG_E_DOCFILECORRUPT;
  std::uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  if (count > bytes.size() - 4 || count % 2 != 0) return STG_E_DOCFILECORRUPT;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[4 + i]) |
                                       (static_cast<unsigned char>(bytes[5 + i]) << 8));
    if (c == 0) break;
    text->push_back(c);
  }
  return S_OK;
}

std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    std::size_t stop = end == std::u16string_view::npos ? text.size() : end;
    std::u16string line(text.substr(start, stop - start));
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

HRESULT ReadContains(IStorage* storage, std::vector<std::u16string>* names) {
  names->clear();
  std::u16string text;
  HRESULT hr = ReadTextStream(storage, u"Contains", &text);
  if (FAILED(hr)) return hr;
  for (auto& line : SplitTextLines(text)) {
    if (!line.empty()) names->push_back(std::move(line));
  }
  return S_OK;
}

HRESULT WriteItems(IStorage* storage, const std::vector<std::pair<std::u16string, std::u16string>>& items) {
  std::u16string contains;
  for (const auto& [name, text] : items) {
    HRESULT hr = WriteTextStream(storage, name, text);
    if (FAILED(hr)) return hr;
    contains += name;
    contains += u'\n';
  }
  return WriteTextStream(storage, u"Contains", contains);
}

HRESULT NewItemsStorage(const std::vector<std::pair<std::u16string, std::u16string>>& items, IStorage** out) {
  com::ComPtr<IStorage> storage;
  HRESULT hr = NewMemoryStorage(storage.Put());
  if (SUCCEEDED(hr)) hr = WriteItems(storage.Get(), items);
  if (FAILED(hr)) return hr;
  *out = storage.Detach();
  return S_OK;
}

}  // namespace tqv::linkhub
