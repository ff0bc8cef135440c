/*
 * Maps a Win32 error number or an HRESULT to English text by a linear search in two fixed tables,
 * one of Win32 numbers and one of other HRESULTs. SystemMessageText picks the table from the shape
 * of the code. FormatMessageA wraps it in FormatMessage's calling convention: it takes only system
 * messages and copies the text, ended by CR LF, into the caller's buffer. It reports each failure
 * through SetLastError, the only state it touches.
 */
#include "platform/base/error_text.h"

#include <cstring>
#include <iterator>

#include "platform/base/win_errors.h"

namespace {

// One table row: a code and its message, held as a static string.
struct Text {
  DWORD code;
  const char* text;
};

// Win32 error numbers.
constexpr Text kWin32[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_IO_FAILED,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or write "
     "out, or flush, one of the files that contain the system's image of the registry."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_CHILD_MUST_BE_VOLATILE, "Cannot create a stable subkey under a volatile parent key."},
    {ERROR_SERVICE_REQUEST_TIMEOUT,
     "The service did not respond to the start or control request in a timely fashion."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
};

// HRESULTs other than those of Win32 errors.
constexpr Text kHresults[] = {
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x8000000Au, "The data necessary to complete this operation is not yet available."},
    {0x80040110u, "Class does not support aggregation (or class object is remote)"},
    {0x80040111u, "ClassFactory cannot supply requested class"},
    {0x80040154u, "Class not registered"},
    {0x800401F0u, "CoInitialize has not been called."},
    {0x800401F3u, "Invalid class string"},
    {0x800401F5u, "Application not found"},
    {0x800401FDu, "Object is not connected to server"},
    {0x80080005u, "Server execution failed"},
    {0x80010108u, "The object invoked has disconnected from its clients."},
    {0x80010105u, "The server threw an exception."},
    {0x8001011Fu, "This operation returned because the timeout period expired."},
    {0x80010001u, "Call was rejected by callee."},
    {0x8001010Eu, "The application called an interface that was marshalled for a different thread."},
    {0x80020001u, "Unknown interface."},
    {0x80020003u, "Member not found."},
    {0x80020004u, "Parameter not found."},
    {0x80020005u, "Type mismatch."},
    {0x80020006u, "Unknown name."},
    {0x80020008u, "Bad variable type."},
    {0x80020009u, "Exception occurred."},
    {0x8002000Au, "Out of present range."},
    {0x8002000Bu, "Invalid index."},
    {0x8002000Eu, "Invalid number of parameters."},
    {0x8002000Fu, "Parameter not optional."},
    {0x80040064u, "Invalid FORMATETC structure"},
    {0x80040068u, "Invalid lindex"},
    {0x80040069u, "Invalid tymed"},
    {0x80030002u, "%1 could not be found."},
    {0x80030003u, "The path %1 could not be found."},
    {0x80030005u, "Access Denied."},
    {0x80030008u, "There is insufficient memory available to complete operation."},
    {0x80030020u, "A share violation has occurred."},
    {0x80030021u, "A lock violation has occurred."},
    {0x80030050u, "%1 already exists."},
    {0x800300FBu, "%1 is not a valid compound file."},
    {0x800300FCu, "%1 is an invalid name."},
    {0x80030102u, "The compound file has been reverted."},
    {0x80030109u, "The compound file %1 is corrupt."},
};

// Returns the text of the first row whose code matches, or nullptr when none does; count must be
// the table's length, which std::size gives at each call.
const char* Find(const Text* table, size_t count, DWORD code) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}

}  // namespace

namespace tqv::base {

std::string SystemMessageText(DWORD code) {
  const char* text = nullptr;
  // An HRESULT whose top 16 bits are 0x8007 wraps a Win32 error in its low 16 bits, so 0x80070002
  // looks up 2, ERROR_FILE_NOT_FOUND.
  if ((code & 0xFFFF0000u) == 0x80070000u) {
    text = Find(kWin32, std::size(kWin32), code & 0xFFFFu);  // HRESULT of a Win32 error
  } else if (code < 0x10000u) {
    text = Find(kWin32, std::size(kWin32), code);
  } else {
    // Everything else is looked up among the other HRESULTs only, whether it is an HRESULT of
    // another facility or a value that is no HRESULT at all.
    text = Find(kHresults, std::size(kHresults), code);
  }
  // No match gives an empty string, which FormatMessageA treats as no message for the number.
  return text ? text : "";
}

}  // namespace tqv::base

// Only flags, messageId, buffer and size are read; the source, language and insert arguments are
// ignored, so a %1 in a text stays as written.
DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*) {
  // The call fails if it carries any flag but FROM_SYSTEM and IGNORE_INSERTS, lacks FROM_SYSTEM,
  // or has no buffer. ALLOCATE_BUFFER is among the rejected flags, so the caller always supplies
  // the buffer.
  if ((flags & ~(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS)) != 0 ||
      !(flags & FORMAT_MESSAGE_FROM_SYSTEM) || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A code with no text, such as 0x80040001 or any code of an application's own, ends here with
  // last error 317.
  const std::string text = tqv::base::SystemMessageText(messageId);
  if (text.empty()) {
    SetLastError(317);  // ERROR_MR_MID_NOT_FOUND
    return 0;
  }
  // The line end is part of the copied message and counts in the returned length.
  const std::string line = text + "\r\n";
  // size must also hold the NUL: "Access is denied." is 17 characters, 19 with CR LF, so it needs
  // size 20 or more and fails with size 5.
  if (line.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copies the NUL as well; the last error is left unchanged on success.
  std::memcpy(buffer, line.c_str(), line.size() + 1);
  // The returned length leaves out the NUL.
  return static_cast<DWORD>(line.size());
}
