#pragma once
// The run path of a program or shared library (an ELF file): the folders in
// which the loader looks for the shared libraries it needs ("$ORIGIN" being
// the file's own folder). An installer that places a program in a folder of
// its own points it at the installed libraries by rewriting the run path in
// place: the build links every file with room for that (a last, unused entry
// that ends with "/", cmake/RunPath.cmake), so the new text must fit in
// the room: the old text and the zero bytes a rewrite left after it.
#include <optional>
#include <string>
#include <vector>

namespace tqv::process {

// The file's run path (DT_RUNPATH, else DT_RPATH); nullopt when the file is
// not a 64-bit ELF file of this machine's byte order or has none (a program
// linked whole).
std::optional<std::string> ReadRunPath(const std::string& nativeFile);

// How long a run path the file can take in place; nullopt as ReadRunPath.
std::optional<size_t> RunPathRoom(const std::string& nativeFile);

// Replaces the file's run path, in place, with runPath (the rest of the
// room filled with zero bytes, so that a later text may take it again).
// False with the last error set: ERROR_BAD_EXE_FORMAT when the file has no
// run path, ERROR_INSUFFICIENT_BUFFER when runPath is longer than the room,
// or the error of the file.
bool SetRunPath(const std::string& nativeFile, const std::string& runPath);

// Sets the run path when it is not runPath already (*changed says whether
// it was written); false with the last error as SetRunPath sets it.
bool EnsureRunPath(const std::string& nativeFile, const std::string& runPath, bool* changed);

// A run path under which a file finds its libraries in the folder
// `relative` (a relative native path, "WINDOWS/SYSTEM32") of its own folder
// or of the nearest of its parents, up to `levels` folders up: one entry
// "$ORIGIN/../<relative>" per level, nearest first. It names no folder of
// its own, so the file, and a copy of it, finds the libraries of the tree
// it lies in wherever that tree is moved. nullopt when `relative` cannot be
// an entry (empty, absolute, or holding ':' or '$', which the loader reads
// as a separator or its own names).
std::optional<std::string> RunPathSearchingUp(const std::string& relative, int levels);

// The folders the loader took this process's C and C++ run-time libraries
// from (libc, libstdc++), in load order: where the system's libraries lie.
std::vector<std::string> RuntimeLibraryFolders();

// The entry "$ORIGIN/<path>" that names nativeFolder from nativeFileFolder
// (both taken by their real paths); nullopt when the path holds ':' or '$'.
std::optional<std::string> OriginRelativeEntry(const std::string& nativeFileFolder, const std::string& nativeFolder);

}  // namespace tqv::process
