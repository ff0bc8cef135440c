// Process ids, executables of opened processes, and process snapshots.
#include "platform/session/process_status.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"

namespace {

// The executable's module handle (the load address executables had).
HMODULE const kExecutable = reinterpret_cast<HMODULE>(std::uintptr_t{0x00400000});

class Snapshot final : public tqv::session::Waitable {
 public:
  explicit Snapshot(std::vector<tqv::process::ProcessEntry> entries) : entries_(std::move(entries)) {}
  bool IsSignaled() const override { return false; }
  // The entry at the cursor, moving it on; false after the last one.
  bool Take(bool first, PROCESSENTRY32* entry) {
    if (first) next_ = 0;
    if (next_ >= entries_.size()) return false;
    const auto& e = entries_[next_++];
    PROCESSENTRY32 out;
    out.th32ProcessID = e.pid;
    out.cntThreads = 1;
    out.th32ParentProcessID = tqv::process::ParentProcessId(e.pid);
    out.pcPriClassBase = 8;
    const std::size_t n = std::min(e.path.size(), sizeof out.szExeFile - 1);
    std::memcpy(out.szExeFile, e.path.data(), n);
    *entry = out;
    return true;
  }

 private:
  std::vector<tqv::process::ProcessEntry> entries_;
  std::size_t next_ = 0;
};

Snapshot* AsSnapshot(HANDLE h) { return dynamic_cast<Snapshot*>(tqv::session::FromHandle(h)); }

BOOL TakeEntry(HANDLE snapshot, PROCESSENTRY32* entry, bool first) {
  Snapshot* s = AsSnapshot(snapshot);
  if (!s || !entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (entry->dwSize != sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (!s->Take(first, entry)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL EnumProcesses(DWORD* ids, DWORD size, DWORD* bytesReturned) {
  if (!ids || !bytesReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<DWORD> all = tqv::process::ProcessIds();
  const std::size_t n = std::min<std::size_t>(all.size(), size / sizeof(DWORD));
  std::copy_n(all.begin(), n, ids);
  *bytesReturned = static_cast<DWORD>(n * sizeof(DWORD));
  return TRUE;
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return FALSE;
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!tqv::process::HasExecutable(pid)) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  *needed = sizeof(HMODULE);
  if (modules && size >= sizeof(HMODULE)) modules[0] = kExecutable;
  return TRUE;
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* fileName, DWORD size) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return 0;
  if (module != nullptr && module != kExecutable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto entry = tqv::process::ProcessById(pid);
  if (!entry) {
    SetLastError(ERROR_PARTIAL_COPY);
    return 0;
  }
  const std::size_t n = std::min<std::size_t>(entry->path.size(), size - 1);
  std::memcpy(fileName, entry->path.data(), n);
  fileName[n] = '\0';
  return static_cast<DWORD>(n);
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if ((flags & TH32CS_SNAPPROCESS) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return tqv::session::ToHandle(new Snapshot(tqv::process::ListProcesses()));
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) { return TakeEntry(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) { return TakeEntry(snapshot, entry, false); }
