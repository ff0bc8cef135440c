#pragma once
// Where the communication manager keeps its state in the machine folder:
//   linkhub/instances.txt          registered instances: id TAB vector support TAB terminal type,
//                                  then the texts of a registration by key (TAB-separated)
//   linkhub/terminals/<id>/        the simulated terminal of one instance:
//     values.txt                   parameter values: item TAB group TAB value (UTF-8, escaped)
//     options.txt                  options: address TAB value
//     control.txt                  what a test tells the terminal (terminal_control.h)
//     transcript.txt               the requests the terminal saw, one operation a line
// Every file except the transcript is replaced whole (temporary file + rename).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/InstanceId.h"
#include "platform/base/win_types.h"

namespace tqv::linkhub {

// Native folders.
std::string LinkhubRoot();
std::string TerminalFolder(std::string_view instanceId);

// An instance id names a folder: the suite's one instance id rule
// (common/InstanceId.h), the same the module and its configuration use.
using ::IsValidInstanceId;
// The id from an instance key path ("...\Instances\<id>") or a plain id.
std::string InstanceIdOf(std::string_view keyOrId);

// The values of the option flags (address -> value) that the module database
// of an instance gives a new instance, found through the shared registry
// tree (the instance key's Module, that module key's ModuleDir, and there
// "<module>.prd"); empty when the instance, its module or its database
// cannot be found.
std::map<std::string, std::string> ModuleOptionDefaults(const std::string& instanceId);

struct InstanceEntry {
  std::string id;
  std::string vectorSupport;
  std::string terminalType;
  // The three texts a registration by instance key keeps (empty otherwise).
  std::vector<std::string> keyTexts;
};

// The registered instances (in the order they were added).
std::vector<InstanceEntry> LoadInstances();
// Adds or replaces an entry; E_INVALIDARG for a bad id, else the file error.
HRESULT AddInstanceEntry(const InstanceEntry& entry);
// Removes an entry (S_FALSE when it was not there).
HRESULT RemoveInstanceEntry(std::string_view id);
bool IsInstanceRegistered(std::string_view id);

// Escaping of values kept one a line: "\\", "\t", "\n", "\r".
std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);

// Reads a text file as lines (missing file: no lines).
std::vector<std::string> ReadLines(const std::string& file);
// Writes lines (LF ends) whole or not at all.
bool WriteLines(const std::string& file, const std::vector<std::string>& lines);

}  // namespace tqv::linkhub
