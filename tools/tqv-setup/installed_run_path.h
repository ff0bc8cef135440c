#pragma once
// The run path set-up writes into every installed file that loads
// libraries: it finds the machine's system folder, C:\WINDOWS\SYSTEM32,
// from the file's own folder up, one entry per level ("$ORIGIN/WINDOWS/
// SYSTEM32", "$ORIGIN/../WINDOWS/SYSTEM32", ...), nearest first; the files
// of that folder itself (the libraries, the broker) have "$ORIGIN". It names no
// folder of the machine, so a machine moved or copied elsewhere runs its own
// libraries without a change, and a copy a person puts into a folder of any
// depth up to kSearchedLevels below C:\ finds them too. A file set-up places
// beyond those levels, or on another drive, gets one entry more: the way
// from its folder to the system folder (set-up writes it again after a move).
#include <string>
#include <vector>

namespace tqv::setup {

// How many folders up from a file the run path looks for the system folder.
inline constexpr int kSearchedLevels = 12;

// The run path for a file in nativeFolder; false with *error when the
// machine's folders cannot be named in one.
bool InstalledRunPath(const std::string& nativeFolder, std::string* runPath, std::string* error);

// Points a placed copy (native path) that loads libraries at the machine's
// system folder; other files (data, a program linked whole) stay as they
// are. *changed when the file was written. The adapter of the programs step.
bool LoadFromTheMachine(const std::string& native, bool* changed, std::string* error);

// Programs a person copied from those an earlier set-up installed name the
// system folder by its full path, the machine's where it lay then: moved or
// copied since, they would run another machine's libraries, or none. Every
// file of drive C: whose run path is that earlier form is pointed at this
// machine's system folder (a file of an older build, whose room is too
// small for the search, by the way from its folder). One note per file.
bool RepointEarlierRunPaths(std::vector<std::string>* notes, std::string* error);

}  // namespace tqv::setup
