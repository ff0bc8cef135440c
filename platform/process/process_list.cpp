// The running processes of this user, from /proc.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/fs/path.h"
#include "platform/process/process.h"

namespace tqv::process {

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (*end != 0 || pid == 0) continue;
    std::error_code ec;
    std::filesystem::path exe =
        std::filesystem::read_symlink(std::filesystem::path("/proc") / e->d_name / "exe", ec);
    if (ec) continue;  // another user's process, or a kernel thread
    std::string native = exe.string();
    const std::string deleted = " (deleted)";
    if (native.size() > deleted.size() && native.compare(native.size() - deleted.size(), deleted.size(), deleted) == 0) {
      native.resize(native.size() - deleted.size());
    }
    ProcessEntry entry;
    entry.pid = static_cast<DWORD>(pid);
    entry.nativePath = native;
    entry.path = fs::ToWindows(native);
    if (fs::ExtensionOf(entry.path).empty()) entry.path += ".exe";
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return out;
}

}  // namespace tqv::process
