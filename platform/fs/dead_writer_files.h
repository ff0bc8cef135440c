#pragma once
// Files a writer leaves behind when it is killed mid-way, and how a later run
// tells them from the files of a writer still at work: it removes only those
// whose writer has certainly ended, never a running writer's.
//
// Two kinds of such files:
//  - temporaries named after their target and their writer's process,
//    "<name>.tmp-<pid>-<anything>" (WriteFileAtomic's): left by a writer
//    when no process of that id runs any more;
//  - work files under a fixed name: the writer holds the file with a
//    WorkFileHold for as long as it writes it and until it has given it its
//    final name; such a file that no process holds was left by a writer that
//    has ended (the hold goes with its process, however it ends).
#include <filesystem>
#include <string>
#include <string_view>

namespace tqv::fs {

// Removes the temporaries of target (a path of either form, or native)
// whose writers have ended.
void RemoveStaleTemporaries(std::string_view target);
void RemoveStaleTemporaries(const std::filesystem::path& nativeTarget);
// Removes the temporaries of every file of the folder (either form) whose
// writers have ended; a temporary that is a folder goes with what it holds.
void RemoveStaleTemporariesIn(std::string_view folder);

// The start of the name of a temporary that process `writer` makes for a
// file or folder named `name`: "<name>.tmp-<writer>-" (the rest is its own).
std::string TemporaryPrefix(std::string_view name, int writer);

// The hold of one work file by this process.
class WorkFileHold {
 public:
  WorkFileHold() = default;
  ~WorkFileHold() { Release(); }
  WorkFileHold(const WorkFileHold&) = delete;
  WorkFileHold& operator=(const WorkFileHold&) = delete;

  // Holds the work file at path (either form), making it (empty) when it is
  // missing; the caller then writes it under that name as it likes. False,
  // GetLastError ERROR_SHARING_VIOLATION, when a running writer holds it;
  // other errors as the file system gives them.
  bool Take(std::string_view path);
  // As Take, but waits up to waitMs for a running writer to let go of the
  // file: writers that share a file take turns. The file must be a regular
  // file (a link or anything else in its place is refused, never followed
  // or waited on: ERROR_ACCESS_DENIED).
  bool Take(std::string_view path, unsigned waitMs);
  // Writes bytes as the whole of the held file, in place: it stays the file
  // that other writers wait for. False with GetLastError set.
  bool Replace(std::string_view bytes);
  // Removes the held file (while it still has its name) and ends the hold;
  // a writer that waited for it makes the file anew.
  void Remove();
  // Ends the hold (after the file is renamed or deleted).
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;  // native, while held
};

// Removes the work file at path (either form) when no running writer holds
// it. True when no such file is there afterwards.
bool RemoveAbandonedWorkFile(std::string_view path);

// A work folder is a writer's when it holds the work file holdName, which
// the writer holds while it works there (and removes when it leaves the
// folder on purpose). Removes the folder with everything in it when that
// file is there and nobody holds it: its writer ended mid-way. A folder
// without the file, or whose writer runs, stays. True when it was removed.
bool RemoveAbandonedWorkFolder(std::string_view folder, std::string_view holdName);

// RemoveAbandonedWorkFolder for every folder of `parent` (either form)
// whose name begins with prefix, with the temporaries that writers which
// have ended left while they made such folders (MakeHeldWorkFolder).
void RemoveAbandonedWorkFolders(std::string_view parent, std::string_view prefix, std::string_view holdName);

// Makes the work folder (either form) with its work file holdName in it,
// held through hold: the folder is made under a temporary name of this
// process and comes into place whole, so a writer killed meanwhile leaves
// only a temporary that RemoveStaleTemporariesIn removes. False when the
// folder cannot be made (ERROR_ALREADY_EXISTS when the name is taken).
bool MakeHeldWorkFolder(std::string_view folder, std::string_view holdName, WorkFileHold& hold);

}  // namespace tqv::fs
