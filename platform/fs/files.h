#pragma once
// Whole-file reading and atomic writing. Files that other programs read are
// replaced atomically: a unique temporary file beside the target is written,
// flushed and renamed over it, so readers see the old or the new file whole.
#include <filesystem>
#include <string>
#include <string_view>

namespace tqv::fs {

// Reads the whole file named by a path of either form; false with
// GetLastError set when it cannot.
bool ReadFileBytes(std::string_view path, std::string& out);

// Copies a file to a new name for scratch work in a private folder: the
// copy is not flushed to disk and is made only where no file of that name
// exists (else false, ERROR_ALREADY_EXISTS). On failure no copy is left.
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
bool MakeFolders(const std::filesystem::path& folder, unsigned mode = 0755);

// Makes the file named by link (either path form) a symbolic link to the
// native target, making the link's folder first; false with GetLastError
// set when it cannot (a file already there is left as it is: 183).
bool MakeLink(const std::filesystem::path& target, std::string_view link);

}  // namespace tqv::fs
