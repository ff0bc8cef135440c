#pragma once
// The argument and environment vectors a new program is started with. They
// are made before a fork, so that the child needs nothing but the pointers.
#include <string>
#include <utility>
#include <vector>

namespace tqv::process {

// This process's environment as "NAME=value" texts, with the given variables
// added or replacing those of the same name (a later addition of a name
// wins over an earlier one).
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& extra);

// Pointers into the texts, ending with a null pointer, as exec wants them;
// valid while the texts are neither changed nor moved.
std::vector<char*> ExecVector(std::vector<std::string>& texts);

}  // namespace tqv::process
