#pragma once
// tqv-session ui <verb> ...: the automation across processes from the
// command line (the verbs, arguments, output and exit codes are in
// ui_command.cpp's help text and tools/tqv-session/README.md).
#include <string>
#include <vector>

namespace tqv::session_tool {

// args: what follows "ui". Returns the exit code: 0 done, 1 failed
// otherwise (no session, a file not written), 2 usage, 3 no such window,
// control or process, 4 time-out, 5 refused.
int RunUiCommand(const std::vector<std::string>& args);

}  // namespace tqv::session_tool
