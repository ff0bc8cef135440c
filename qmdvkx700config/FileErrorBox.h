#pragma once
// File errors: which of them say "not there", and the standard message box
// for one: the system's kind of failure and the file it concerns, with an OK
// button and the exclamation icon.
#include <string>

#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"

struct HWND__;

namespace qmd {

// True for the errors that say a file or its folder does not exist.
inline bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The text shown for error (a Win32 error number) on path.
std::string FileErrorText(DWORD error, const std::string& path);
void ShowFileError(DWORD error, const std::string& path);

}  // namespace qmd
