#pragma once
// The few file operations of the interface compiler. It runs while the
// suite is built, before the platform library exists, so it does not link
// that library and works on the build machine's paths directly.
#include <string>

namespace idlc {

// Something is at path (links followed).
bool PathExists(const std::string& path);
// `name` below `folder`; an absolute name is returned as it is.
std::string JoinPath(const std::string& folder, const std::string& name);
// A relative path taken from the current folder; an absolute one unchanged.
std::string AbsolutePath(const std::string& path);
// Makes the folder of a file and its missing parents (none for a bare
// name); throws std::runtime_error when one cannot be made.
void MakeFolderOf(const std::string& file);
// Renames from over to; throws std::runtime_error when it cannot.
void RenameOver(const std::string& from, const std::string& to);

}  // namespace idlc
