#pragma once
// Files of a folder that must be regular files: work files a program keeps
// under names of its own beside the files it makes (partial receptions,
// markers). Whatever else may stand under such a name - a symbolic link, a
// folder, a pipe, a device node - is never written through, read, waited on
// or followed: the open is refused, and the caller may set the thing aside.
//
// Checked on the open descriptor (no link followed in the last component,
// the kind read with fstat), so nothing put there between a look and the
// open is ever used: the door of named files (open_for_reading.h) with
// links refused. Such a file is read with ReadFileBytes and
// ReadRules::followLinks false. Paths are of either form. Results: as file_api.h, the
// real Win32 number in GetLastError; anything that is not a regular file
// gives ERROR_ACCESS_DENIED (5), as opening a folder as a file does.
#include <cstdio>
#include <string>
#include <string_view>

namespace tqv::fs {

enum class RegularOpen {
  kNew,   // made when missing, emptied when there
  kKeep,  // made (empty) when missing, its bytes kept
  kAppend,  // as kKeep, every write going to the file's end as it is then
            // (O_APPEND: writers sharing the file lose none of each other's)
};

// Opens the regular file at path for reading and writing ("r+b", at its
// start; "a+b" for kAppend). nullptr when it cannot be opened or something
// else is there.
std::FILE* OpenRegularFile(std::string_view path, RegularOpen how);

// What stands at path, unless it is a regular file (or nothing), is set
// aside: a folder is renamed beside it to "<name>.aside-<pid>-<n>" (what it
// holds is kept), anything else is removed (a link's target is left as it
// is). Returns what was done, for the caller's log ("" when nothing was set
// aside); a thing that could not be set aside is said so.
std::string SetAsideUnlessRegularFile(std::string_view path);

}  // namespace tqv::fs
