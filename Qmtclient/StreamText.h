#pragma once
// String streams as the client reads and writes them: a 32-bit
// little-endian count of the bytes that follow (the UTF-16LE text and its
// 2-byte terminator; 0 and nothing else for a null text), then that text.
// A count is trusted only as far as the bytes actually in the stream.
#include <string>
#include <string_view>

#include "platform/storage/storage_interfaces.h"

namespace qmt {

// The text of the named stream of storage; empty when the stream cannot be
// opened or does not hold a string (no message).
std::u16string ReadStreamText(IStorage* storage, std::u16string_view name);
// The same, telling whether the stream was there.
bool TryReadStreamText(IStorage* storage, std::u16string_view name, std::u16string* text);
// Writes the text (null: a null text) at the stream's position.
HRESULT WriteStringStream(IStream* stream, const std::u16string* text);

}  // namespace qmt
