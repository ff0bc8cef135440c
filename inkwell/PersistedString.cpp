/*
 * Reads and writes texts in the counted string stream form by handing the work to the platform
 * storage helpers. Reads also turn down a text whose count or bytes did not arrive.
 */
#include "inkwell/PersistedString.h"

#include "platform/storage/string_stream.h"

namespace inkwell {

namespace {

using tqv::storage::StringStreamText;

// A text that came whole; a missing count or bytes is STG_E_READFAULT.
HRESULT TextOf(StringStreamText& got, std::u16string& text) {
  // The kNoCount and kCut shapes become STG_E_READFAULT and leave text untouched. Any other shape
  // moves the text that was read out into text.
  if (got.shape == StringStreamText::kNoCount || got.shape == StringStreamText::kCut) return STG_E_READFAULT;
  text = std::move(got.text);
  return S_OK;
}

}  // namespace

HRESULT ReadPersistedString(IStream* stream, std::u16string& text) {
  StringStreamText got;
  HRESULT hr = tqv::storage::ReadStringStream(stream, got);
  return FAILED(hr) ? hr : TextOf(got, text);
}

HRESULT WritePersistedString(IStream* stream, std::u16string_view text) {
  return tqv::storage::WriteStringStream(stream, text);
}

HRESULT ReadPersistedStream(IStorage* storage, std::u16string_view name, std::u16string& text, bool* opened) {
  StringStreamText got;
  HRESULT hr = tqv::storage::ReadStringStream(storage, name, got, opened);
  return FAILED(hr) ? hr : TextOf(got, text);
}

}  // namespace inkwell
