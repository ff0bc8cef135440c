#pragma once
// The Win32 file and folder functions the suite's programs call, on paths of
// either form (Windows form through the drive map, native paths as they are).
// Results are Win32's: BOOL with GetLastError set to the real error number
// (2 file not found, 3 path not found, 5 access denied, 80 file exists,
// 145 folder not empty, 183 already exists ...).
#include <cstdio>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/fs/open_for_reading.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
// A symbolic link (directory searches report it beside its target's kind).
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  char cFileName[MAX_PATH] = {};
  // Linux names have no 8.3 alternate: always empty.
  char cAlternateFileName[14] = {};
};

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

// --- files and folders (file_ops.cpp) ---------------------------------------
// Copies contents, mode and last write time. The target is written beside
// itself and renamed into place, so readers never see half a file. With
// failIfExists an existing target gives 80.
BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists);
// Renames a file or folder; an existing target gives 183. Files may move
// between file systems (copied, then the source deleted).
BOOL MoveFileA(const char* existingFile, const char* newFile);
// As MoveFileA; MOVEFILE_REPLACE_EXISTING replaces an existing file
// atomically. Without MOVEFILE_COPY_ALLOWED a move between file systems
// gives 17 (not same device).
BOOL MoveFileExA(const char* existingFile, const char* newFile, DWORD flags);
// A folder or a read-only file gives 5.
BOOL DeleteFileA(const char* fileName);
// New folders are 0755; an existing one gives 183, a missing parent 3.
BOOL CreateDirectoryA(const char* pathName, void* securityAttributes);
// A folder with entries gives 145, a file 267.
BOOL RemoveDirectoryA(const char* pathName);
// Folders: DIRECTORY; files: ARCHIVE; READONLY when the owner may not write.
DWORD GetFileAttributesA(const char* fileName);
BOOL GetFileAttributesExA(const char* fileName, GET_FILEEX_INFO_LEVELS level, void* fileInformation);

// --- directory search (find.cpp) --------------------------------------------
// "folder\pattern" with "*" and "?" matched without regard to case; "*.*"
// also matches names without a dot, "x." names without an extension. The
// entries are taken when the search starts and come back sorted by name
// without regard to case. No match gives INVALID_HANDLE_VALUE with 2, a
// missing folder 3.
HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData);
// FALSE with 18 after the last entry.
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE findFile);

// --- the machine's folders (folders.cpp) ------------------------------------
// Length copied without the terminating zero; when the buffer is too small,
// the size needed with it (and the buffer untouched).
DWORD GetTempPathA(DWORD bufferLength, char* buffer);
// pathName + up to three characters of prefix + hex number + ".TMP" into a
// buffer of MAX_PATH. unique 0: a new number, and the file created
// exclusively (mode 0600); otherwise only the name is made. Returns the
// number used, 0 with GetLastError on failure.
UINT GetTempFileNameA(const char* pathName, const char* prefixString, UINT unique, char* tempFileName);
// The current folder in Windows form when it lies on a mapped drive.
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);
BOOL SetCurrentDirectoryA(const char* pathName);
// Native path of the running program (module must be null). Copies at most
// size - 1 characters and a zero; a cut name returns size with 122.
DWORD GetModuleFileNameA(const void* module, char* fileName, DWORD size);
DWORD GetWindowsDirectoryA(char* buffer, UINT size);
// The full path of a relative or absolute name, resolved lexically ("." and
// ".." taken out); filePart, when given, points at the name after the last
// separator (null when the path ends with one).
DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer, char** filePart);

// --- short path names (short_path.cpp) -------------------------------------
// The short form of an existing file or folder: its canonical full path
// (links resolved, names as on disk; Windows form on a mapped drive; a name
// "X.exe" that found the program "X" keeps ".exe"). Length without the zero;
// when the buffer is too small, the size needed with it. A missing file
// gives 0 with 2 (3 when its folder is missing).
DWORD GetShortPathNameA(const char* longPath, char* shortPath, DWORD size);

// --- times (file_times.cpp) -------------------------------------------------
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Local time through the time zone's offset at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
void GetSystemTimeAsFileTime(FILETIME* fileTime);

namespace tqv::fs {

// The file's times by path (the suite has no kernel file handles); any
// pointer may be null. False with GetLastError set.
bool GetFileTime(std::string_view path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Sets last access and last write (creation cannot be set on Linux and is
// ignored); null leaves a time as it is.
bool SetFileTime(std::string_view path, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

// fopen on a path of either form. Created files get mode 0644 (never
// world-writable). The "r" modes open a regular file only (the door of
// named files, open_for_reading.h: a pipe, a device, a socket or a folder
// is refused with 5 at once; why, when given, says why a file was not
// opened). Null with GetLastError set when it cannot.
FILE* OpenFile(std::string_view path, const char* mode, ReadRefusal* why = nullptr);
// Takes room for a file opened for writing to grow to `bytes` on the disk,
// its size unchanged (a file of known size is then written without its
// blocks being found as it goes, or when it is renamed over another). False
// where the file system cannot; nothing has changed then.
bool ReserveFileSpace(FILE* f, unsigned long long bytes);
// Writes n bytes at `offset` of a file opened for writing, without using or
// moving its stdio position (threads may write distinct ranges at once).
// False with GetLastError set when not all could be written.
bool WriteFileAt(FILE* f, unsigned long long offset, const void* data, size_t n);
// The same for two pieces of memory written one after the other from
// `offset` (either may be empty), with one call where the system can.
bool WriteFileAt(FILE* f, unsigned long long offset, std::string_view first, std::string_view second);
// Ends the file where its stdio position is (after flushing), giving back
// room reserved beyond it. False with GetLastError set when it cannot.
bool EndFileHere(FILE* f);

// Windows wildcard match ("*", "?", without regard to case; "*.*" and "x.*"
// also match names without a dot, "x." only names without one).
bool MatchWildcard(std::string_view pattern, std::string_view name);

// FILETIME <-> 64-bit count of 100 ns since 1601 and <-> Unix time.
ULONGLONG FileTimeToUInt64(const FILETIME& ft);
FILETIME UInt64ToFileTime(ULONGLONG v);
FILETIME UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace tqv::fs
