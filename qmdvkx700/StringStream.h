#pragma once
// String streams as the module object reads and writes them: the counted
// string stream of platform/storage/string_stream.h, whose count must be
// backed by the bytes after it.
#include <string>

#include "platform/storage/storage_interfaces.h"

namespace qmd {

// Writes the text (null: a null text) at the stream's position.
HRESULT WriteStringStream(IStream* stream, const char16_t* text, size_t length);
// Reads one text from the stream's position; isNull tells a null text apart.
// Fewer than 4 bytes are STG_E_READFAULT; a count larger than the bytes
// after it is STG_E_DOCFILECORRUPT (memory is taken only for bytes there).
// The text ends at its first zero unit.
HRESULT ReadStringStream(IStream* stream, std::u16string& text, bool* isNull = nullptr);
// Creates the stream name in the storage (replacing one of that name) and
// writes the text into it.
HRESULT AddStringStream(IStorage* storage, const char16_t* name, const std::u16string& text);

}  // namespace qmd
