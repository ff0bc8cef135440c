/*
 * Adapts the platform's counted string streams to the module's calls: a null text pointer becomes
 * an empty optional view when writing, and the shapes the platform read reports become storage
 * error codes.
 */
#include "qmdvkx700/StringStream.h"

#include "platform/storage/string_stream.h"

namespace qmd {

using tqv::storage::StringStreamText;

HRESULT WriteStringStream(IStream* stream, const char16_t* text, size_t length) {
  return tqv::storage::WriteStringStream(
      stream, text ? std::optional<std::u16string_view>(std::u16string_view(text, length)) : std::nullopt);
}

HRESULT ReadStringStream(IStream* stream, std::u16string& text, bool* isNull) {
  StringStreamText got;
  HRESULT hr = tqv::storage::ReadStringStream(stream, got);
  if (FAILED(hr)) return hr;
  if (got.shape == StringStreamText::kNoCount) return STG_E_READFAULT;
  text.clear();
  if (isNull) *isNull = got.shape == StringStreamText::kNull;
  // On a cut text the caller still gets an empty text and a set isNull flag, because both are
  // written before this failure returns.
  if (got.shape == StringStreamText::kCut) return STG_E_DOCFILECORRUPT;
  text = std::move(got.text);
  return S_OK;
}

HRESULT AddStringStream(IStorage* storage, const char16_t* name, const std::u16string& text) {
  return tqv::storage::CreateStringStream(storage, name, text);
}

}  // namespace qmd
