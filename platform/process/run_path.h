#pragma once
// The run path of a program or shared library (an ELF file): the folders in
// which the loader looks for the shared libraries it needs ("$ORIGIN" being
// the file's own folder). An installer that places a program in a folder of
// its own points it at the installed libraries by rewriting the run path in
// place: the build links every file with room for that (a last, unused entry
// that ends with "/", cmake/Tqv.cmake), so the new text must be no longer
// than the one it replaces (a run path rewritten before leaves the length of
// its new text as room).
#include <optional>
#include <string>

namespace tqv::process {

// The file's run path (DT_RUNPATH, else DT_RPATH); nullopt when the file is
// not a 64-bit ELF file of this machine's byte order or has none (a program
// linked whole).
std::optional<std::string> ReadRunPath(const std::string& nativeFile);

// Replaces the file's run path, in place, with runPath (the rest of the old
// text filled with zero bytes). False with the last error set:
// ERROR_BAD_EXE_FORMAT when the file has no run path,
// ERROR_INSUFFICIENT_BUFFER when runPath is longer than the old one, or the
// error of the file.
bool SetRunPath(const std::string& nativeFile, const std::string& runPath);

// Makes nativeFile look for libraries in nativeFolder, named by its real
// path (links resolved): as programs find the system's libraries, the file
// finds them wherever it lies, a copy of it in any other folder too.
// Returns whether the file's run path changed; false with the last error
// set as SetRunPath sets it when it cannot be (ERROR_BAD_EXE_FORMAT: a file
// with no run path, which loads no library of a folder), or
// ERROR_BAD_PATHNAME for a folder whose path the loader would read as
// several (a ':') or as holding its own names (a '$').
bool PointRunPathAt(const std::string& nativeFile, const std::string& nativeFolder, bool* changed);

}  // namespace tqv::process
