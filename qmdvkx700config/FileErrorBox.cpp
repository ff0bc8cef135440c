/*
 * Turns a system error on a file into a message naming the path, and shows it in an OK box with an
 * exclamation icon. Codes without their own text get a general message.
 */
#include "qmdvkx700config/FileErrorBox.h"

#include "platform/base/win_errors.h"
#include "platform/ui/ui.h"

namespace qmd {

std::string FileErrorText(DWORD error, const std::string& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return path + " was not found.";
    case ERROR_PATH_NOT_FOUND: return "All or part of the path " + path + " was invalid.";
    case ERROR_ACCESS_DENIED: return "Access to " + path + " was denied.";
    case ERROR_SHARING_VIOLATION: return "A sharing violation occurred while accessing " + path + ".";
    case ERROR_DISK_FULL: return "There was a disk full error while writing " + path + ".";
    // This text alone leaves out the path.
    case ERROR_NOT_ENOUGH_MEMORY: return "Out of memory.";
    default: return "An unexpected error occurred while accessing " + path + ".";
  }
}

void ShowFileError(DWORD error, const std::string& path) {
  MessageBoxA(nullptr, FileErrorText(error, path).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace qmd
