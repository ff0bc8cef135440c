#pragma once
// Persisted strings: the stream form of a text in the print server's
// storages, the counted string stream of platform/storage/string_stream.h;
// a count of 0 is an empty text here.
#include <string>
#include <string_view>

#include "platform/storage/storage_interfaces.h"

namespace inkwell {

// Reads one text from the stream's position. A count beyond the bytes the
// stream holds fails with STG_E_READFAULT (memory is taken only for bytes
// that arrive). The text ends at its first zero unit.
HRESULT ReadPersistedString(IStream* stream, std::u16string& text);
// Writes the text with its count and terminator at the stream's position
// (a short write is STG_E_MEDIUMFULL).
HRESULT WritePersistedString(IStream* stream, std::u16string_view text);

// Opens the stream name of storage for reading (share-exclusive). The
// opening's failure is returned as it is; *opened tells it apart from a
// failing read.
HRESULT ReadPersistedStream(IStorage* storage, std::u16string_view name, std::u16string& text, bool* opened = nullptr);

}  // namespace inkwell
