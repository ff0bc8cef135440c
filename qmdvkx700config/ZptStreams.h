#pragma once
// The text streams of a compressed instance (".zpt"): 8-bit file contents
// in the Windows code page, kept as string streams in UTF-16.
#include <string>
#include <string_view>

#include "platform/storage/storage_interfaces.h"

namespace qmd {

// Creates the stream name (replacing one of that name, exclusive
// read-write) and writes text into it.
HRESULT WriteTextStream(IStorage* storage, const char16_t* name, std::string_view text);
// Opens the stream name (exclusive read-only) and reads its text;
// STG_E_FILENOTFOUND when the storage has no such stream.
HRESULT ReadTextStream(IStorage* storage, const char16_t* name, std::string& text);
// A file's content as far as its first zero byte.
std::string UpToFirstZero(std::string bytes);

}  // namespace qmd
