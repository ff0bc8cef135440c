#pragma once
// The per-project files the starters read and write in a project folder:
// PrjFB.LST (ini form, one section per object: "FBNUM", "FB", "ObjectType"),
// written through the profile functions, and the configuration tool's project
// tree file Project.tre (read only). A project folder may be given with "\"
// or "/" separators.
#include <string>
#include <string_view>
#include <vector>

namespace starter {

inline constexpr char kPrjFbListName[] = "PrjFB.LST";
inline constexpr char kProjectTreName[] = "Project.tre";

// The function block names joined with ";" (no ";" at the end).
std::string JoinNames(const std::vector<std::string>& names);
// The ";"-separated parts in order; an empty text is one nameless part.
std::vector<std::string> SplitNames(std::string_view joined);

// Writes "FBNUM" (count, "%d"), "FB" and "ObjectType" into the object's
// section of the project's PrjFB.LST, leaving every other entry. Writers of
// this process are serialised (each profile write replaces the file).
// False when a write failed.
bool WritePrjFBList(std::string_view projectFolder, std::string_view objectKeyName, std::string_view joinedList,
                    int count, std::string_view module);

// "FBNUM" and "FB" only (the function block finder's entries).
bool WritePrjFBNames(std::string_view projectFolder, std::string_view objectKeyName, std::string_view joinedList,
                     int count);

// "ObjectType" of the object's section, whole; false (module unchanged) when
// it is empty or missing.
bool ReadPrjFBObjectType(std::string_view projectFolder, std::string_view objectKeyName, std::string* module);

// Project.tre: for the first line holding at least two TABs whose text after
// the second TAB equals the object key name (ignoring case), the module is
// the text of the line before it up to its first TAB (empty when that line
// has no TAB, or for the first line). Lines are at most 1024 characters, as
// the tool writes them; a longer one is read as several. False (module
// unchanged) when the file cannot be read or nothing matches.
bool ReadProjectTre(std::string_view projectFolder, std::string_view objectKeyName, std::string* module);

}  // namespace starter
