#pragma once
// Starting a program that must outlive whoever started it and belong to no
// one's job: the session's broker, and local COM servers started by an
// activation. The program runs in a session and process group of its own
// (a signal to the starter's group or a hang-up of its terminal does not
// reach it), is not the starter's child (reparented at once, so it leaves no
// zombie with the starter), has /dev/null for standard input, output and
// error (a starter whose output is being read is not held up by it), and
// inherits no other descriptor.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

namespace tqv::session {

// Starts nativeProgram with args (argv[0] is the program) and the process's
// environment, with `environment` added or replacing. The started process's
// id once it has started the program; nullopt when it could not be started
// (the program missing or not executable included).
std::optional<DWORD> StartDetached(const std::string& nativeProgram, const std::vector<std::string>& args,
                                   const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace tqv::session
