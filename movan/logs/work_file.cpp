#include "movan/logs/work_file.h"

#include <string>

#include "movan/logs/event_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/regular_file.h"

namespace {

std::FILE* OpenWorkFile(const char* name, const char* caller, tqv::fs::RegularOpen how) {
  char full[MAX_PATH] = {};
  const std::string path = GetFullPathNameA(name, sizeof full, full, nullptr) > 0 ? full : name;
  if (const std::string done = tqv::fs::SetAsideUnlessRegularFile(path); !done.empty())
    MVLog_EventText(std::string(caller) + ": set aside " + done);
  return tqv::fs::OpenRegularFile(path, how);
}

}  // namespace

std::FILE* MVFile_CreateWorkFile(const char* name, const char* caller) {
  return OpenWorkFile(name, caller, tqv::fs::RegularOpen::kNew);
}

std::FILE* MVFile_AppendToWorkFile(const char* name, const char* caller) {
  std::FILE* f = OpenWorkFile(name, caller, tqv::fs::RegularOpen::kKeep);
  if (f && std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}
