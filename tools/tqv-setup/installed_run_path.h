#pragma once
// The run path set-up writes into every installed file that loads
// libraries: first the way from the file's folder to the machine's system
// folder, C:\WINDOWS\SYSTEM32, through the file's own route below drive C:
// ("$ORIGIN/../../Program Files/Tqv/../../WINDOWS/SYSTEM32",
// process::WayThroughOwnRoute), then the folders of the system's own
// run-time libraries. The files of the system folder itself (the
// libraries, the broker) have "$ORIGIN". Nothing names a folder of the
// machine in full, so a machine moved or copied whole runs its own
// libraries without a change; and no entry leaves the machine: a copy a
// person puts into another folder (shallower, deeper, or outside the
// machine) finds no library by it, whatever lies above, until set-up run
// on the machine that holds it points the copy at that machine's system
// folder (PointCopiesAtTheMachine).
#include <string>
#include <vector>

namespace tqv::setup {

// The run path for a file in nativeFolder, a folder of drive C:; false with
// *error when the machine's folders cannot be named in one.
bool InstalledRunPath(const std::string& nativeFolder, std::string* runPath, std::string* error);

// Points a placed copy (native path) that loads libraries at the machine's
// system folder; other files (data, a program linked whole) stay as they
// are. *changed when the file was written. The adapter of the programs step.
bool LoadFromTheMachine(const std::string& native, bool* changed, std::string* error);

// Every file of drive C: whose run path is one a set-up writes (the system
// folder named in full, as set-ups before the relative way wrote it, or a
// way from another folder: a program a person copied, or one an earlier
// set-up pointed otherwise) and not the one for the folder it lies in now
// is pointed at this machine's system folder (a file of an older build,
// whose room is too small, by the way alone). One note per file.
bool PointCopiesAtTheMachine(std::vector<std::string>* notes, std::string* error);

}  // namespace tqv::setup
