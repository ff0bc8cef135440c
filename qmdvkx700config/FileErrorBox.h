#pragma once
// The standard message box for a file error: the system's kind of failure
// and the file it concerns, with an OK button and the exclamation icon.
#include <string>

#include "platform/base/win_types.h"

struct HWND__;

namespace qmd {

// The text shown for error (a Win32 error number) on path.
std::string FileErrorText(DWORD error, const std::string& path);
void ShowFileError(DWORD error, const std::string& path);

}  // namespace qmd
