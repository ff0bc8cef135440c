#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/process/process.h"

namespace tqv::process {

void RunProgramInThisProcess(const std::string& nativePath, char* const* argv) {
  // What the standard streams hold would go with this image.
  std::fflush(nullptr);
  ::execv(nativePath.c_str(), argv);
  const int err = errno;
  SetLastError(err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : fs::Win32FromErrno(err));
}

}  // namespace tqv::process
