#pragma once
// The request and answer storages exchanged with the communication manager:
// one string stream per item, named by the item, and a stream "Contains"
// that lists the item names, each followed by a line end. A request item
// holds lines (address, type code, group values); an answer item holds the
// value read as text.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"

namespace qmd::relay {

using RequestItems = std::vector<std::pair<std::u16string, std::u16string>>;

// A new, empty storage in memory.
HRESULT NewTransferStorage(tqv::com::ComPtr<IStorage>& storage);
// Adds the item streams in order and "Contains" listing them.
HRESULT WriteRequest(IStorage* storage, const RequestItems& items);
// The item names listed in "Contains" (empty entries skipped).
HRESULT ReadItemNames(IStorage* storage, std::vector<std::u16string>& names);
// The text of a string stream; a missing stream is an error.
HRESULT ReadItemText(IStorage* storage, const std::u16string& name, std::u16string& text);

// "address\ntype\n" and, when given, "groupValues\n".
std::u16string ItemText(std::u16string_view address, std::u16string_view type);
std::u16string ItemText(std::u16string_view address, std::u16string_view type, std::u16string_view groupValues);
// Empty when reading; when writing the group number (0-based) followed by a
// TAB, once per setting group of the terminal.
std::u16string GroupValues(bool writing, long group, long groups);
// The items of a comma-separated list (an empty text has none).
std::vector<std::u16string> SplitSaveTypes(std::u16string_view list);

}  // namespace qmd::relay
