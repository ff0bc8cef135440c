/*
 * Fills ChildOptions with the terminal device for standard input and output, a new session and
 * standard error going to errorFile or /dev/null. A negative pid from Spawn gives null instead of
 * an object.
 */
#include "tools/ptypair/line_program.h"

namespace ptypair {

std::unique_ptr<LineProgram> LineProgram::Start(const std::vector<std::string>& argv, const std::string& device,
                                                const std::string& dir, const std::string& errorFile) {
  tqv::testing::ChildOptions options;
  options.argv = argv;
  options.dir = dir;
  options.terminal = device;
  options.errors = errorFile.empty() ? "/dev/null" : errorFile;
  options.newSession = true;
  int pid = Spawn(options);
  if (pid < 0) return nullptr;
  return std::unique_ptr<LineProgram>(new LineProgram(pid));
}

}  // namespace ptypair
