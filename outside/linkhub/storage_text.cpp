/*
 * Helpers for request and answer storages, which are in-memory compound files whose streams hold
 * UTF-16 text, plus a "Contains" stream that lists the item stream names one per line.
 * NewItemsStorage builds such a storage, and ReadContains with ReadTextStream reads one back.
 */
#include "outside/linkhub/storage_text.h"

#include "platform/com/com_ptr.h"
#include "platform/storage/string_stream.h"

namespace tqv::linkhub {

namespace {

constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

}  // namespace

HRESULT NewMemoryStorage(IStorage** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::ComPtr<ILockBytes> bytes;
  // TRUE lets the lock bytes free their memory block when the last reference goes; the docfile
  // holds its own reference, so the memory lives as long as the storage.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  return StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kStreamMode, 0, out);
}

HRESULT CopyToMemoryStorage(IStorage* source, IStorage** out) {
  if (!source || !out) return E_POINTER;
  com::ComPtr<IStorage> copy;
  HRESULT hr = NewMemoryStorage(copy.Put());
  if (FAILED(hr)) return hr;
  // Copies every element, with nothing excluded; on failure *out is left unchanged.
  hr = source->CopyTo(0, nullptr, nullptr, copy.Get());
  if (FAILED(hr)) return hr;
  *out = copy.Detach();
  return S_OK;
}

HRESULT WriteTextStream(IStorage* storage, std::u16string_view name, std::u16string_view text) {
  return tqv::storage::CreateStringStream(storage, name, text);
}

HRESULT ReadTextStream(IStorage* storage, std::u16string_view name, std::u16string* text) {
  return tqv::storage::ReadWholeStringStream(storage, name, text);
}

// Splits at '\n' and drops one trailing '\r', so CRLF text works. A final newline adds no empty
// line and empty text gives no lines, while "a\n\nb" gives "a", "", "b".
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
  // Blank lines are skipped, so a trailing newline in Contains adds no empty name.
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
  // Contains is written last and lists the names in order, each ending with '\n'; a failed item
  // stream leaves a partly written storage with no Contains.
  return WriteTextStream(storage, u"Contains", contains);
}

HRESULT NewItemsStorage(const std::vector<std::pair<std::u16string, std::u16string>>& items, IStorage** out) {
  com::ComPtr<IStorage> storage;
  HRESULT hr = NewMemoryStorage(storage.Put());
  if (SUCCEEDED(hr)) hr = WriteItems(storage.Get(), items);
  // *out is set only on success; on failure the partly made storage is released here.
  if (FAILED(hr)) return hr;
  *out = storage.Detach();
  return S_OK;
}

}  // namespace tqv::linkhub
