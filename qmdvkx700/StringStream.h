#pragma once
// String streams: a stream holding one text as a 32-bit little-endian count
// of the bytes that follow (the UTF-16LE text and its 2-byte terminator; 0
// and nothing else for a null text), then that text.
#include <string>

#include "platform/storage/storage_interfaces.h"

namespace qmd {

// Writes the text (null: a null text) at the stream's position.
HRESULT WriteStringStream(IStream* stream, const char16_t* text, size_t length);
// Reads one text from the stream's position; isNull tells a null text apart.
// A count larger than the bytes after it is STG_E_DOCFILECORRUPT (nothing
// is read or allocated for it).
HRESULT ReadStringStream(IStream* stream, std::u16string& text, bool* isNull = nullptr);
// Creates the stream name in the storage (replacing one of that name) and
// writes the text into it.
HRESULT AddStringStream(IStorage* storage, const char16_t* name, const std::u16string& text);

}  // namespace qmd
