#pragma once
// String streams as the client reads and writes them: the counted string
// stream of platform/storage/string_stream.h. A count is trusted only as far
// as the bytes actually in the stream, and the client takes whatever text
// those bytes hold.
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
