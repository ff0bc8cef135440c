#pragma once
// The run path set-up writes into every installed file that loads
// libraries. First the way from the file's folder to the machine's system
// folder, C:\WINDOWS\SYSTEM32 ("$ORIGIN/../../WINDOWS/SYSTEM32"), where the
// installed file finds them at once; then the folders of the system's own
// run-time libraries, so that those are found before the entries that
// follow (a missing folder costs the loader some twenty look-ups at every
// start); last the system folder looked for from the file's own folder up,
// one entry per level ("$ORIGIN/WINDOWS/SYSTEM32", "$ORIGIN/../WINDOWS/
// SYSTEM32", ...), nearest first, for a copy a person puts into a folder of
// another depth, up to kSearchedLevels below C:\. The files of the system
// folder itself (the libraries, the broker) have "$ORIGIN". Nothing names a
// folder of the machine in full, so a machine moved or copied elsewhere
// runs its own libraries without a change. The way climbs out of drive C:
// only for a copy in a shallower folder, and then finds no system folder:
// set-up makes no machine in a folder that has one above it
// (machine::WhyNoMachineIn).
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
