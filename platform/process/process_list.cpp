// The running processes of this user, from /proc.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"

namespace tqv::process {

namespace {

std::string ProcFolder(DWORD pid) { return "/proc/" + std::to_string(pid); }

}  // namespace

bool IsOwnProcess(DWORD pid) {
  struct stat st;
  return ::stat(ProcFolder(pid).c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

bool HasExecutable(DWORD pid) {
  char target[8];
  return ::readlink((ProcFolder(pid) + "/exe").c_str(), target, sizeof target) > 0;
}

bool RunsThisProgram(DWORD pid) {
  if (pid == 0 || !IsOwnProcess(pid)) return false;
  struct stat self, other;
  if (::stat("/proc/self/exe", &self) != 0 || ::stat((ProcFolder(pid) + "/exe").c_str(), &other) != 0) return false;
  return self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

std::vector<DWORD> ProcessIds() {
  std::vector<DWORD> ids;
  DIR* d = ::opendir("/proc");
  if (!d) return ids;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (*end == 0 && pid != 0) ids.push_back(static_cast<DWORD>(pid));
  }
  ::closedir(d);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<ProcessEntry> ProcessById(DWORD pid) {
  if (!IsOwnProcess(pid)) return std::nullopt;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink(ProcFolder(pid) + "/exe", ec);
  if (ec) return std::nullopt;  // a kernel thread, or a process that ended
  std::string native = exe.string();
  const std::string deleted = " (deleted)";
  if (native.size() > deleted.size() && native.compare(native.size() - deleted.size(), deleted.size(), deleted) == 0) {
    native.resize(native.size() - deleted.size());
  }
  ProcessEntry entry;
  entry.pid = pid;
  entry.nativePath = native;
  entry.path = fs::ToWindows(native);
  if (fs::ExtensionOf(entry.path).empty()) entry.path += ".exe";
  return entry;
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> out;
  for (DWORD pid : ProcessIds()) {
    if (auto entry = ProcessById(pid)) out.push_back(std::move(*entry));
  }
  return out;
}

DWORD ParentProcessId(DWORD pid) {
  // /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold blanks
  // and parentheses, so the fields are counted after its last ")".
  std::string text;
  if (!fs::ReadFileBytes(ProcFolder(pid) + "/stat", text)) return 0;
  std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 3 >= text.size()) return 0;
  return static_cast<DWORD>(std::strtoul(text.c_str() + close + 3, nullptr, 10));
}

}  // namespace tqv::process
