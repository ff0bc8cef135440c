#include "movan/logs/work_file.h"

#include <string>

#include "movan/logs/event_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/regular_file.h"

namespace {

// A regular file or nothing under the name, the usual case, costs one
// open; only what is refused as no file is looked at and set aside.
std::FILE* OpenWorkFile(const char* name, const char* caller, tqv::fs::RegularOpen how) {
  if (std::FILE* f = tqv::fs::OpenRegularFile(name, how)) return f;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED) return nullptr;
  char full[MAX_PATH] = {};
  const std::string path = GetFullPathNameA(name, sizeof full, full, nullptr) > 0 ? full : name;
  const std::string done = tqv::fs::SetAsideUnlessRegularFile(path);
  if (done.empty()) {
    SetLastError(error);  // a file this user may not write
    return nullptr;
  }
  MVLog_EventText(std::string(caller) + ": set aside " + done);
  return tqv::fs::OpenRegularFile(path, how);
}

}  // namespace

std::FILE* MVFile_CreateWorkFile(const char* name, const char* caller) {
  return OpenWorkFile(name, caller, tqv::fs::RegularOpen::kNew);
}

std::FILE* MVFile_AppendToWorkFile(const char* name, const char* caller) {
  return OpenWorkFile(name, caller, tqv::fs::RegularOpen::kAppend);
}
