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

// The run path entry that names the folder `target` for a file in the
// folder `from`, both given by their routes below one root ("WINDOWS/
// SYSTEM32", "Program Files/Tqv"): up from the file's folder to the root,
// down the file's own route again, then up and down to the target
// ("$ORIGIN/../../Program Files/Tqv/../../WINDOWS/SYSTEM32"). The loader
// walks every name of it, so the entry leads to a folder only from a folder
// whose route is `from` below a folder that holds `target`: the tree moved
// or copied whole finds its own target, while a copy of the file in a
// shallower or deeper folder, or outside the tree, finds nothing by it,
// whatever lies above it (no climb out of the tree reaches a folder unless
// the file's whole route is there too). nullopt when a route is absolute,
// climbs (".."), holds ':' or '$' (which the loader reads as a separator or
// its own names), or `target` is empty.
std::optional<std::string> WayThroughOwnRoute(const std::string& from, const std::string& target);

// The folders the loader took this process's C and C++ run-time libraries
// from (libc, libstdc++), in load order: where the system's libraries lie.
std::vector<std::string> RuntimeLibraryFolders();

}  // namespace tqv::process
