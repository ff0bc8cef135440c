// Tick count, system and local time.
#include <time.h>

#include <atomic>

#include "platform/fs/file_api.h"
#include "platform/process/process.h"

namespace {
std::atomic<DWORD> g_tickOffset{0};
}

namespace tqv::process {
void SetTickCountOffsetForTesting(DWORD offset) { g_tickOffset = offset; }
}  // namespace tqv::process

DWORD GetTickCount() {
  struct timespec ts;
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
                          static_cast<unsigned long long>(ts.tv_nsec / 1000000);
  return static_cast<DWORD>(ms) + g_tickOffset.load();
}

void GetSystemTime(SYSTEMTIME* time) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, time);
}

void GetLocalTime(SYSTEMTIME* time) {
  FILETIME ft, local;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, time);
}
