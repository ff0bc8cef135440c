#pragma once
// The shared registry tree of the parameter tool as the module sees it:
// the key paths of instances, modules and the base key, the checks that an
// instance identifier may name a folder and a key and that an instance name
// is one line, and the folder layout of
// an instance (tool folder, "Instances", instance folder, instance files).
#include <string>
#include <string_view>

#include "common/InstanceId.h"

namespace qmd {

inline constexpr const char* kQmtKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt";
inline constexpr const char* kInstancesKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances";
inline constexpr const char* kModulesKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules";
inline constexpr const char* kQmtBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

// The twelve values of an instance's "Print" subkey, in the order of the
// print information fields.
inline constexpr const char* kPrintValueNames[12] = {
    "CompanyName", "DocumentNo", "Header",   "Station/Bay/Terminal", "PreparedBy", "ApprovedBy",
    "ResponsibleDept", "Revision", "Customer", "CustomerRef",        "Document",   "Language"};

// The suite's one instance id rule (common/InstanceId.h).
using ::IsValidInstanceId;

// An instance name is one line of the module's texts (the instance
// information, the element trees): it holds no CR or LF.
inline bool IsValidInstanceName(std::u16string_view name) { return name.find_first_of(u"\r\n") == name.npos; }

// "...\Instances" + "\" + id.
std::string InstanceKeyPath(std::string_view id);
// "...\Modules" + "\" + module.
std::string ModuleKeyPath(std::string_view module);

// The base key's InstanceDir cut after its last backslash (or "/"), the
// separator kept; empty when it has none.
std::string ToolFolderOf(std::string_view instanceDirValue);
// tool folder + "Instances".
std::string AllInstancesFolder(std::string_view toolFolder);
// tool folder + "Instances" + "\" + id.
std::string InstanceFolder(std::string_view toolFolder, std::string_view id);
// folder + "\" + id + extension (".dat", ".plc", ".opt").
std::string InstanceFilePath(std::string_view instanceFolder, std::string_view id, std::string_view extension);

// The module's result for a Win32 error number: N - 100000 as a 32-bit value.
inline long SystemErrorCode(unsigned long error) { return static_cast<long>(static_cast<int>(error) - 100000); }

}  // namespace qmd
