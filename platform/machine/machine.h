#pragma once
// The emulated Windows machine that all programs of one installation share:
// a folder named by TQV_MACHINE (default: ~/.local/share/tqv/machine) with
//   registry.db   the registry store
//   drives.map    drive letter -> Linux folder ("C=c": a folder in the machine
//                 folder by its path there, so that it moves with the machine;
//                 others absolute)
//   c/            drive C: by default, with WINDOWS\ (profile files) and Temp\ (0700)
//   session/      endpoints and tables of the running session
#include <optional>
#include <string>

namespace tqv::machine {

// The machine folder (absolute, native). Only a folder that is a machine (made by
// Create, that is by tqv-setup) is used: for any other folder, missing or
// not (a mistyped TQV_MACHINE or --machine), the program prints why to
// standard error and exits with code 2 instead of working on an empty
// registry.
std::string Root();

// The folder TQV_MACHINE names, else the default (absolute), machine or not.
std::string NamedFolder();

// True when folder is a machine folder (it holds drives.map).
bool IsMachineFolder(const std::string& folder);
// Why no machine can be made in `folder` (an absolute native path), or ""
// when one can. Asked before anything is made, so that a folder refused
// leaves nothing behind: a folder name longer than the system allows
// (NAME_MAX); a path so long that the machine's paths would pass the
// system's limit (PATH_MAX, with the MAX_PATH characters a Windows path of
// drive C: adds); for a folder that is no machine yet, a folder above it
// that holds WINDOWS/SYSTEM32 (another machine's drive C:, whose libraries
// copies of its programs could load); a part of
// the path that is not a folder; a folder to be made where the nearest
// existing one cannot be written.
std::string WhyNoMachineIn(const std::string& folder);
// Makes the folder named by TQV_MACHINE (else the default) a machine: the
// folder (mode 0700) and its drive map. Only tqv-setup and the test and
// benchmark helpers make machines; a machine that exists is kept.
// False when the folder cannot be made.
bool Create();

std::string RegistryFile();
// The session folder, made (0700) when missing. Where its path is too long
// for the sockets in it to be named (a machine in a deep folder), it is
// "/proc/self/fd/<n>": a descriptor of it this process holds.
std::string SessionDir();

// Native folders of drive letters; the letter is case-insensitive. Unmapped letters give
// nullopt, and so does every letter when the named folder is not a machine
// (programs that only work on native paths need no machine).
std::optional<std::string> DriveRoot(char letter);
// Maps a letter to a folder (kept in drives.map; a relative one taken from
// the current folder); an empty path removes it.
void SetDrive(char letter, const std::string& folder);

// Windows-form folders of the machine, without a trailing backslash.
std::string WindowsDir();   // "C:\WINDOWS"
std::string SystemDir();    // "C:\WINDOWS\SYSTEM32"
// The private temporary folder, with a trailing backslash as GetTempPath gives it.
std::string TempDir();      // "C:\Temp\"

// Makes sure the standard folders of a machine exist (drive C, Windows, Temp
// with 0700).
void EnsureLayout();

// Forgets cached state, so a changed TQV_MACHINE takes effect (tests).
void Reset();

}  // namespace tqv::machine
