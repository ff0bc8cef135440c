#pragma once
// Whole-file reading and atomic writing, and what a path names. Files that
// other programs read are replaced atomically: a unique temporary file beside
// the target is written, flushed and renamed over it, so readers see the old
// or the new file whole.
//
// Paths are of either form (Windows form through the drive map, native paths
// as they are) unless a parameter says native. Results: false with
// GetLastError set to the Win32 error number when an operation fails.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/named_output.h"
#include "platform/fs/open_for_reading.h"

namespace tqv::fs {

// --- what a path names (file_kinds.cpp) -------------------------------------
// A file or folder is there (links followed, as GetFileAttributesA).
bool Exists(std::string_view path);
// A file (not a folder) is there.
bool IsFile(std::string_view path);
// A folder is there.
bool IsFolder(std::string_view path);

// Removes a file, or a folder with everything below it; links are removed,
// never followed. True when nothing is at path afterwards (a missing path
// included); false with GetLastError set to the error of the first entry
// that could not be removed (what could be removed is gone).
bool RemoveTree(std::string_view path);

// Renames a file or folder, replacing an existing file at `to` atomically
// (or an empty folder by a folder), as rename(2) does. Both must lie on one
// file system (else 17). False with GetLastError set.
bool RenameOver(std::string_view from, std::string_view to);

// --- whole files (files.cpp) -----------------------------------------------

// Reads the whole file named by a path of either form through the door of
// named files (open_for_reading.h): a regular file only, refused past
// rules.bound; false with GetLastError set, and why filled when given,
// when it cannot. out is set only on success.
bool ReadFileBytes(std::string_view path, std::string& out, const ReadRules& rules = {}, ReadRefusal* why = nullptr);

// Copies a file to a new name for scratch work in a private folder: a file
// of its own (a clone that shares the blocks copy-on-write where the file
// system offers one, else a copy in the kernel; never a second name of the
// file), not flushed to disk, made only where no file of that name exists
// (else false, ERROR_ALREADY_EXISTS). The source is only read, and only a
// regular file is (open_for_reading.h). On failure no copy is left.
bool CopyScratchFile(std::string_view from, std::string_view to);

// Writes data to the file atomically (mode 0644 for new files, the old mode
// for replaced ones); false with GetLastError set, and the target untouched,
// when it cannot. The temporary file is named after the target and the
// writing process ("<name>.tmp-<pid>-XXXXXX"); those that writers which no
// longer run left behind (a save killed mid-way) are removed by the next
// save of the same file (see dead_writer_files.h).
bool WriteFileAtomic(std::string_view path, std::string_view data);

// Makes a native folder and its missing parents, each with the given mode
// (0755; 0700 for private folders): the caller's umask can only take rights
// away, never give them. True when the folder exists afterwards.
bool MakeFolders(const std::string& nativeFolder, unsigned mode = 0755);

// Makes the file named by link (either path form) a symbolic link to the
// native target, making the link's folder first; false with GetLastError
// set when it cannot (a file already there is left as it is: 183).
bool MakeLink(const std::string& nativeTarget, std::string_view link);

// --- a file written whole or not at all (atomic_file.cpp) ------------------
// Bytes are streamed through stdio into a temporary file beside the target,
// named as WriteFileAtomic's ("<name>.tmp-<pid>-XXXXXX", so a later save
// removes what a killed writer left) and held (an flock) until it is
// renamed or removed, so no clean-up takes it meanwhile; Commit renames it
// over the target.
// Readers see the old file or the new one whole; a file destroyed or
// abandoned uncommitted leaves the target untouched and no temporary.
// New files get mode 0644, replaced ones keep their mode; a link in the
// target's place is replaced, never written through.
class AtomicFile {
 public:
  // kToDisk: Commit flushes the bytes to the disk before the rename, and the
  // temporaries of ended writers are removed at the opening; kNone, for bulk
  // output: the flush is left to the system and the folder is not searched.
  enum class Sync { kToDisk, kNone };

  // A native path taken as it is, without the lookup of names that differ
  // only in case (for writers that must make exactly the name given).
  struct Native {
    std::string_view path;
  };

  // An output a person or a peer names (named_output.h), a path of either
  // form: a link in its place stays a link and the file it leads to is
  // written whole; a pipe or a character device gets the bytes as a stream
  // (stream(): Commit flushes and closes, Abandon closes; what was written
  // is gone); anything else is refused (ok() false, refusal() says why).
  struct Named {
    std::string_view path;
    Dash dash = Dash::kFileName;
  };

  // Opens the temporary file; ok() tells whether it opened (not when the
  // target is a folder, 5, or its folder is missing, 3).
  explicit AtomicFile(std::string_view target, Sync sync = Sync::kToDisk);
  explicit AtomicFile(Native target, Sync sync = Sync::kToDisk);
  explicit AtomicFile(Named target, Sync sync = Sync::kToDisk);
  ~AtomicFile();  // abandons the file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  // The open temporary file to write to (null when not ok or finished).
  std::FILE* file() const { return file_; }
  // Appends bytes; false when they could not all be written.
  bool Write(std::string_view bytes);
  // Appends the bytes of the file named by source (either form), opened
  // through the door of named files (a regular file only), copied in the
  // kernel without being held in memory; false with GetLastError set, and
  // why filled when the source was refused.
  bool WriteCopyOf(std::string_view source, ReadRefusal* why = nullptr);
  // Flushes, closes and renames over the target; false with GetLastError
  // set when any step failed (the target is then untouched and the
  // temporary removed). Only the first call can succeed.
  bool Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Abandon();
  // The file a commit replaces is held across the rename and its last close
  // (where the file system frees it) left to the closing thread when it has
  // at least this many bytes (background_close.h; kBackgroundCloseFrom
  // unless set).
  // 0 for a writer whose saves must not wait for the disk at all, where the
  // file system discards freed blocks even for a small file.
  void CloseReplacedInBackgroundFrom(std::uint64_t bytes) { closeReplacedFrom_ = bytes; }
  // A named output that goes to a pipe or a device as it is written.
  bool stream() const { return stream_; }
  // Why a named output was refused, in words after its name ("is a folder,
  // not a file"); empty otherwise.
  const std::string& refusal() const { return refusal_; }

 protected:
  // Opened later, by one of the two below (for a writer of both kinds).
  explicit AtomicFile(Sync sync);
  // As the constructors of a path (either form) and of a named output.
  void OpenOwn(std::string_view target);
  void OpenNamed(Named target);

 private:
  void Open(const std::string& nativeTarget);

  std::FILE* file_ = nullptr;
  bool stream_ = false;
  std::string refusal_;
  std::string temp_;    // native
  int held_ = -1;       // holds the temporary (flock) from its making until it is renamed or removed
  std::string target_;  // native
  Sync sync_;
  std::uint64_t closeReplacedFrom_;
};

}  // namespace tqv::fs
