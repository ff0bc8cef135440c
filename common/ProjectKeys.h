#pragma once
// The configuration tool's registry tree (HKEY_LOCAL_MACHINE), shared by
// every program that reads or writes it (Kelcom, the tool starters, the
// function block finder): the Krt key with its settings, the application key
// KrtApp, the Projects tree, the copy key and the communication manager's
// instance keys.
//
// A project key name is the project folder with every "\" turned into "/"
// (a key name cannot hold "\"); an object key is the project key, "\" and
// the object key name (the configuration tool's name of the object). Its
// value named like the object key holds the object's element id; ids made
// on the configuration tool side start with "KELCOM_".
#include <string>
#include <string_view>

namespace krt {

inline constexpr char kKrtKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt";
inline constexpr char kKrtAppKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp";
inline constexpr char kProjectsKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects";
inline constexpr char kCopyKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Copy";
inline constexpr char kCommInstancesKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Comm\\Instances";
inline constexpr char kKelcomIdPrefix[] = "KELCOM_";

// The project folder with every "\" replaced by "/".
std::string ProjectKeyName(std::string_view projectFolder);
// kProjectsKey + "\" + ProjectKeyName(projectFolder).
std::string ProjectKey(std::string_view projectFolder);
// ProjectKey(projectFolder) + "\" + objectKeyName.
std::string ProjectObjectKey(std::string_view projectFolder, std::string_view objectKeyName);

// True when "KELCOM_" occurs anywhere in the id (a configuration-tool id).
bool IsKelcomId(std::string_view elementId);

}  // namespace krt
