#pragma once
// The emulated Windows machine that all programs of one installation share:
// a folder named by TQV_MACHINE (default: ~/.local/share/tqv/machine) with
//   registry.db   the registry store
//   drives.map    drive letter -> Linux folder ("C=c", relative to the root or absolute)
//   c/            drive C: by default, with WINDOWS\ (profile files) and Temp\ (0700)
//   session/      endpoints and tables of the running session
#include <filesystem>
#include <optional>
#include <string>

namespace tqv::machine {

// The machine folder (absolute); created with mode 0700 when missing.
std::filesystem::path Root();

std::filesystem::path RegistryFile();
std::filesystem::path SessionDir();

// Drive letters; the letter is case-insensitive. Unmapped letters give nullopt.
std::optional<std::filesystem::path> DriveRoot(char letter);
// Maps a letter to a folder (kept in drives.map); an empty path removes it.
void SetDrive(char letter, const std::filesystem::path& folder);

// Windows-form folders of the machine, without a trailing backslash.
std::string WindowsDir();   // "C:\WINDOWS"
std::string SystemDir();    // "C:\WINDOWS\SYSTEM32"
// The private temporary folder, with a trailing backslash as GetTempPath gives it.
std::string TempDir();      // "C:\Temp\"

// Makes sure the standard folders exist (drive C, Windows, Temp with 0700).
void EnsureLayout();

// Forgets cached state, so a changed TQV_MACHINE takes effect (tests).
void Reset();

}  // namespace tqv::machine
