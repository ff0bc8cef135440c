#pragma once
// The server's own temporary folder: only folders below it are emptied.
#include <string>
#include <string_view>

namespace qmd {

// True when folder lies strictly below base (Windows or native form, "/"
// and "\" alike, letters compared without case) and no step of the part
// below base is empty, "." or "..".
bool IsFolderBelow(std::string_view folder, std::string_view base);

}  // namespace qmd
