#pragma once
// The process's private temporary folder and the folders below it: the only
// places where the module's scratch files (the read/write folder with its
// compressed instances) may be written or removed.
#include <string>
#include <string_view>

namespace qmd {

// True when folder lies strictly below base (Windows or native form, "/"
// and "\" alike, letters compared without case) and no step of the part
// below base is empty, "." or "..".
bool IsFolderBelow(std::string_view folder, std::string_view base);

// The private temporary folder as GetTempPath gives it ("C:\Temp\").
std::string PrivateTempFolder();

}  // namespace qmd
