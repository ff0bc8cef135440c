#pragma once
// Files a writer leaves behind when it is killed mid-way, and how a later run
// tells them from the files of a writer still at work and from anybody
// else's: it removes only what the suite's own writers make, by its exact
// form, and only once their writer has certainly ended.
//
// Two kinds of such files:
//  - temporaries named after their target and their writer's process,
//    "<name>.tmp-<pid>-XXXXXX" (AtomicFile's and WriteFileAtomic's: six
//    letters or digits): a regular file of that form is left by a writer
//    when no process of that id runs any more and nobody holds the file
//    (its writer holds it, an flock, from its making until it has its
//    final name: a writer whose process id this process cannot see, in
//    another pid namespace, is still known to be at work). Only the temporaries of the
//    files a program is about to write are removed, never every name of
//    that look in a folder: a person's "Budget.tmp-2025-Q3.xlsx" stays;
//  - work files under a fixed name: the writer holds the file with a
//    WorkFileHold (file_turn.h) for as long as it writes it and until it has
//    given it its final name; such a file that no process holds was left by
//    a writer that has ended (the hold goes with its process, however it
//    ends). A work folder is marked so by a hold file inside it.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_turn.h"

namespace tqv::fs {

// Removes the temporaries of target (a path of either form, or native)
// whose writers have ended: regular files "<target's name>.tmp-<pid>-XXXXXX"
// beside it that nobody holds, nothing else.
void RemoveStaleTemporaries(std::string_view target);
void RemoveStaleTemporaries(const std::filesystem::path& nativeTarget);
// The same for several targets (paths of either form), with one look at
// each folder they lie in.
void RemoveStaleTemporaries(const std::vector<std::string>& targets);

// The start of the name of a temporary that process `writer` makes for a
// file or folder named `name`: "<name>.tmp-<writer>-" (the rest is its own).
std::string TemporaryPrefix(std::string_view name, int writer);

// The name of this process's work folder number n of a kind:
// "<prefix><pid>_<n>" (RemoveAbandonedWorkFolders knows its writer by it).
std::string WorkFolderName(std::string_view prefix, unsigned n);

// A hold or mark file that is no regular file (a pipe, a device, a link, a
// folder put in its place) is passed over: never opened, waited on or
// followed, its folder left as it is. The caller is told so once in a
// process for each such file, in a line for its log: "<path> is a pipe,
// not a file: passed over, left as it is".
using PassedOver = std::function<void(const std::string& line)>;

// Removes the work file at path (either form) when no running writer holds
// it. True when no such file is there afterwards.
bool RemoveAbandonedWorkFile(std::string_view path, const PassedOver& note = {});

// A work folder is a writer's when it holds the work file holdName, which
// the writer holds while it works there (and removes when it leaves the
// folder on purpose). Removes the folder with everything in it when that
// file is there and nobody holds it: its writer ended mid-way. A folder
// without the file, or whose writer runs, stays. True when it was removed.
bool RemoveAbandonedWorkFolder(std::string_view folder, std::string_view holdName, const PassedOver& note = {});

// RemoveAbandonedWorkFolder for every folder of `parent` (either form)
// whose name begins with prefix, with what writers which have ended left
// of such folders: the temporary one MakeHeldWorkFolder makes
// ("<folder>.tmp-<pid>-new", holding nothing but the hold file, which
// nobody holds) and a
// folder "<prefix><pid>_<n>" (WorkFolderName) left empty by a writer killed
// while it removed it.
void RemoveAbandonedWorkFolders(std::string_view parent, std::string_view prefix, std::string_view holdName,
                                const PassedOver& note = {});

// Makes the work folder (either form) with its work file holdName in it,
// held through hold: the folder is made under a temporary name of this
// process and comes into place whole, so a writer killed meanwhile leaves
// only a temporary that RemoveAbandonedWorkFolders removes. False when the
// folder cannot be made (ERROR_ALREADY_EXISTS when the name is taken).
bool MakeHeldWorkFolder(std::string_view folder, std::string_view holdName, WorkFileHold& hold);

// Removes the work folder (either form) that this process holds through
// hold, with everything in it, its hold file last (so that a run killed
// meanwhile leaves a folder the next run knows as abandoned), and ends the
// hold. True when the folder is gone.
bool RemoveHeldWorkFolder(std::string_view folder, std::string_view holdName, WorkFileHold& hold);

}  // namespace tqv::fs
