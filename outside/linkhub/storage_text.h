#pragma once
// Text streams of the request and answer storages: each stream holds one
// counted string stream (platform/storage/string_stream.h; a null text reads
// as empty). The stream "Contains" lists the item streams, each name
// followed by a line feed.
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/storage_interfaces.h"

namespace tqv::linkhub {

// A new, empty storage in memory (a compound file on global memory).
HRESULT NewMemoryStorage(IStorage** out);
// A new memory storage holding a copy of source.
HRESULT CopyToMemoryStorage(IStorage* source, IStorage** out);

HRESULT WriteTextStream(IStorage* storage, std::u16string_view name, std::u16string_view text);
// Reads the text of a stream; part of a count, an odd count or a count
// beyond the bytes there is corrupt data (STG_E_DOCFILECORRUPT).
HRESULT ReadTextStream(IStorage* storage, std::u16string_view name, std::u16string* text);

// The names listed in "Contains" (empty names skipped).
HRESULT ReadContains(IStorage* storage, std::vector<std::u16string>* names);
// Writes the item streams in order and then "Contains" listing them.
HRESULT WriteItems(IStorage* storage, const std::vector<std::pair<std::u16string, std::u16string>>& items);
// A new memory storage holding the items (an answer).
HRESULT NewItemsStorage(const std::vector<std::pair<std::u16string, std::u16string>>& items, IStorage** out);

// Splits a text at line feeds (a CR before one is dropped); a last line
// without its end is kept.
std::vector<std::u16string> SplitTextLines(std::u16string_view text);

}  // namespace tqv::linkhub
