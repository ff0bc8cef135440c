#include "movan/logs/work_file.h"

#include <string>

#include "movan/logs/event_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/regular_file.h"

std::FILE* MVFile_CreateWorkFile(const char* name, const char* caller) {
  char full[MAX_PATH] = {};
  const std::string path = GetFullPathNameA(name, sizeof full, full, nullptr) > 0 ? full : name;
  if (const std::string done = tqv::fs::SetAsideUnlessRegularFile(path); !done.empty())
    MVLog_EventText(std::string(caller) + ": set aside " + done);
  return tqv::fs::OpenRegularFile(path, tqv::fs::RegularOpen::kNew);
}
