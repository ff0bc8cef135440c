#pragma once
// The door of every file a person or a peer names: the one way the
// platform opens a named file to read it (ReadFileBytes, MappedFile,
// ReadOnlyFile and OpenFile's "r" modes are built on it; OpenRegularFile
// opens work files for writing through the same checks).
//
// Only a regular file is opened. A pipe, a socket, a device or a folder is
// refused at once, never waited on and never read: what the name stands
// for is found as a path descriptor, which opens nothing, and only that
// very file is then opened (through its descriptor's own name, never the
// name again), so a device is never opened, not even when the name is
// swapped for another between the look and the open. A reader that reads a file whole
// gives the size its format can never pass: a larger file is refused before
// a byte of it is read (a configuration file is a few kB; /dev/zero or a
// sparse file of a gigabyte named as one must not fill the memory). Every
// refusal says why, in words a log line or a message box carries after the
// file's name.
//
// Paths are of either form. Results: as file_api.h, the real Win32 number
// in GetLastError: ERROR_ACCESS_DENIED (5) for what is not a regular file
// (as opening a folder as a file gives), ERROR_FILE_TOO_LARGE (223) past
// the bound, 2 or 3 for nothing there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace tqv::fs {

inline constexpr std::uint64_t kNoBound = UINT64_MAX;

// How a named file is opened.
struct ReadRules {
  // A file of more bytes is refused (kNoBound: any size, for files read a
  // piece at a time).
  std::uint64_t bound = kNoBound;
  // False: a symbolic link in the name's place is refused too (work files
  // a program keeps in a folder under names of its own).
  bool followLinks = true;
  // True: a pipe is read as a stream, from its writer until the writer's
  // end (an open waits for a writer, as a pipe's reader does), within the
  // bound; and ReadFileBytes reads the name "-" as the program's standard
  // input. For a file a person names on a command line ("cat x | tool -",
  // /dev/stdin). A device is refused all the same.
  bool streams = false;
};

// Why a named file was not opened or read.
struct ReadRefusal {
  enum class Kind {
    kNone,
    kMissing,   // nothing there (or a folder on its way is missing)
    kNotAFile,  // a pipe, a socket, a device, a folder, a link where none is followed
    kTooLarge,  // more bytes than the bound
    kError,     // the system refused the open or a read
  };
  Kind kind = Kind::kNone;
  const char* what = "";     // kNotAFile: "a pipe", "a socket", "a device", "a folder", "a symbolic link"
  std::uint64_t size = 0;    // kTooLarge: the file's size (or how far it was read)
  std::uint64_t bound = 0;   // kTooLarge: the reader's bound
  DWORD error = 0;           // the Win32 number, as in GetLastError

  explicit operator bool() const { return kind != Kind::kNone; }
  // Without the file's name: "was not found", "is a pipe, not a file",
  // "holds 1073741824 bytes, more than such a file can (4194304)",
  // "cannot be read: " and the system's text of the error.
  std::string Text() const;
};

// Opens the regular file named by a path of either form for reading (close
// on exec, blocking reads) and gives its size; -1 with GetLastError set,
// and why filled when given, otherwise.
int OpenForReading(std::string_view path, size_t* size, const ReadRules& rules = {}, ReadRefusal* why = nullptr);

// The same on a native path with the open flags given (O_RDONLY, O_RDWR,
// O_CREAT ...; a missing file is made only with O_CREAT): what OpenFile's
// "r" modes and OpenRegularFile build on. size, when given, gets the
// file's size at the open.
int OpenRegularNative(const std::string& native, int flags, const ReadRules& rules = {}, ReadRefusal* why = nullptr,
                      std::uint64_t* size = nullptr);

// True when a regular file of at most the bound is at path, without opening
// it; false with GetLastError set and why filled otherwise (kMissing when
// nothing is there). For a look before a reading that goes through the door.
bool IsReadableFile(std::string_view path, ReadRefusal* why = nullptr, const ReadRules& rules = {});

// For readers built on the door: a read that failed with errno err, a file
// that grew past the bound while it was read (size: how far it came). Set
// the last error and fill why when given.
void RefuseReadError(int err, ReadRefusal* why);
void RefuseTooLarge(std::uint64_t size, std::uint64_t bound, ReadRefusal* why);

// What a file's mode says it is, for messages: "a pipe", "a folder" ...;
// "a file" for a regular file.
const char* ModeNoun(unsigned mode);

}  // namespace tqv::fs
