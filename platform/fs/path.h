#pragma once
// Paths in the two forms the suite meets: Windows form as programs build them
// ("C:\DATA\a.zth", "..\x", "Bundlex.exe") and native Linux paths typed by
// people ("/home/u/rec/a.zth"). Both "\" and "/" separate components.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace tqv::fs {

bool IsSeparator(char c);

// Position of the last "\" or "/" (npos when none).
size_t LastSeparator(std::string_view path);
// Everything before the last separator ("C:\a\b.txt" -> "C:\a"); "" when none.
std::string ParentOf(std::string_view path);
// Everything after the last separator.
std::string FileNameOf(std::string_view path);
// The extension with its dot, of the file name part ("" when none).
std::string ExtensionOf(std::string_view path);
// Joins with a backslash unless the left side ends in a separator or is empty.
std::string Join(std::string_view left, std::string_view right);

// Translates a path of either form to the native Linux path it names on the
// machine: drive letters through the drive map, separators to "/", "." and
// ".." resolved lexically, and each component looked up case-insensitively
// when the exact name does not exist (new components keep their case). A
// name "X.exe" that does not exist names the program "X" beside it.
// Relative paths are taken from the current folder. Unknown drives and
// network names give nullopt with GetLastError set (3 path not found, 53 bad
// network path).
std::optional<std::string> ToNative(std::string_view path);

// The Windows form of a native path inside a mapped drive ("C:\Temp\x"),
// else the native path itself.
std::string ToWindows(const std::string& native);

}  // namespace tqv::fs
