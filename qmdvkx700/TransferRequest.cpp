/*
 * Builds and reads transfer storages that live in memory. Each storage holds one text stream per
 * item plus a "Contains" stream that lists the item names. NewTransferStorage makes an empty
 * storage backed by a global memory block, WriteRequest fills it, and ReadItemNames parses
 * "Contains" so the caller can fetch each item with ReadItemText. ItemText and GroupValues put
 * together the lines of one request item, and SplitSaveTypes splits a comma list.
 */
#include "qmdvkx700/TransferRequest.h"

#include "platform/text/fields.h"
#include "qmdvkx700/StringStream.h"

namespace qmd::relay {

HRESULT NewTransferStorage(tqv::com::ComPtr<IStorage>& storage) {
  storage.Reset();
  tqv::com::ComPtr<ILockBytes> bytes;
  // TRUE lets the lock-bytes object free its freshly allocated memory block on final release; the
  // docfile holds its own reference, so releasing `bytes` on return leaves the storage usable.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  return StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                      storage.Put());
}

HRESULT WriteRequest(IStorage* storage, const RequestItems& items) {
  if (!storage) return E_POINTER;
  std::u16string contains;
  // Items are written in vector order; the first failure returns at once, leaving the earlier item
  // streams and no "Contains" stream.
  for (const auto& [name, text] : items) {
    HRESULT hr = AddStringStream(storage, name.c_str(), text);
    if (FAILED(hr)) return hr;
    // For items ("A", …) and ("B", …) the list becomes "A\nB\n".
    contains += name + u"\n";
  }
  // Written last, so "Contains" exists only when every item stream was added.
  return AddStringStream(storage, u"Contains", contains);
}

HRESULT ReadItemText(IStorage* storage, const std::u16string& name, std::u16string& text) {
  text.clear();
  if (!storage) return E_POINTER;
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(name.c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, stream.Put());
  if (FAILED(hr)) return hr;
  return ReadStringStream(stream.Get(), text);
}

HRESULT ReadItemNames(IStorage* storage, std::vector<std::u16string>& names) {
  names.clear();
  std::u16string list;
  HRESULT hr = ReadItemText(storage, u"Contains", list);
  if (FAILED(hr)) return hr;
  std::size_t start = 0;
  // A trailing line end ends the loop cleanly, because start then equals the size.
  while (start < list.size()) {
    std::size_t end = list.find(u'\n', start);
    if (end == std::u16string::npos) end = list.size();
    std::u16string name = list.substr(start, end - start);
    // CRLF lists are accepted as well: "A\r\nB" yields "A" and "B", and blank lines are dropped.
    if (!name.empty() && name.back() == u'\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return S_OK;
}

std::u16string ItemText(std::u16string_view address, std::u16string_view type) {
  std::u16string text(address);
  text += u"\n";
  text += type;
  text += u"\n";
  return text;
}

// For example, ("12", "W", "0\t0\t") gives "12\nW\n0\t0\t\n".
std::u16string ItemText(std::u16string_view address, std::u16string_view type, std::u16string_view groupValues) {
  std::u16string text = ItemText(address, type);
  text += groupValues;
  text += u"\n";
  return text;
}

// For example, GroupValues(true, 2, 3) gives "2\t2\t2\t", while a group count of zero or less
// gives an empty text.
std::u16string GroupValues(bool writing, long group, long groups) {
  if (!writing) return {};
  std::u16string number;
  // std::to_string yields only ASCII digits and a minus sign, so widening each char keeps the text
  // unchanged.
  for (char c : std::to_string(group)) number += static_cast<char16_t>(c);
  std::u16string values;
  for (long i = 0; i < groups; ++i) values += number + u"\t";
  return values;
}

std::vector<std::u16string> SplitSaveTypes(std::u16string_view list) {
  // Empty text returns before SplitAt, so it yields no items at all.
  if (list.empty()) return {};
  return tqv::text::SplitAt(list, u',');
}

}  // namespace qmd::relay
