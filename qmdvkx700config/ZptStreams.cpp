/*
 * Stores 8-bit instance text as UTF-16 string streams of a compressed storage and reads it back.
 * WriteTextStream converts the text to UTF-16 before writing it. ReadTextStream converts what it
 * reads back to 8-bit text. UpToFirstZero trims a file's content before it is packed.
 */
#include "qmdvkx700config/ZptStreams.h"

#include "platform/com/com_ptr.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/StringStream.h"

namespace qmd {

HRESULT WriteTextStream(IStorage* storage, const char16_t* name, std::string_view text) {
  if (!storage) return E_POINTER;
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
  // A success code other than S_OK is turned into E_FAIL, so callers see either S_OK or a failure
  // and never a half-opened stream.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  const std::u16string wide = tqv::text::AnsiToWide(text);
  return WriteStringStream(stream.Get(), wide.c_str(), wide.size());
}

HRESULT ReadTextStream(IStorage* storage, const char16_t* name, std::string& text) {
  if (!storage) return E_POINTER;
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  std::u16string wide;
  hr = ReadStringStream(stream.Get(), wide);
  if (FAILED(hr)) return hr;
  // text is assigned only after a successful read, so on any failure the caller's string keeps its
  // old content.
  text = tqv::text::WideToAnsi(wide);
  return S_OK;
}

// Takes the bytes by value and trims that copy. For example, "abc\0ignored" becomes "abc", and
// text with no zero byte comes back unchanged.
std::string UpToFirstZero(std::string bytes) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

}  // namespace qmd
