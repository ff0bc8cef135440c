#pragma once
// Handing the option files of an instance out as streams of a storage: the
// option file as the stream ".opt" and the virtual flag file as ".op_".
#include <string>

#include "platform/storage/storage_interfaces.h"

namespace qmd {

// Adds both files' texts to storage as string streams. On failure returns the
// code and sets message to the text the module reports ("File to move has no
// path.", "Failed to read file.", "Failed to add stream to storage.").
HRESULT AddOptionFileStreams(IStorage* storage, const std::string& optionPath, std::string& message);

}  // namespace qmd
