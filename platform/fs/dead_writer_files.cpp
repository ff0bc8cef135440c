#include "platform/fs/dead_writer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/fs/same_file.h"

namespace tqv::fs {
namespace {

constexpr std::string_view kTmp = ".tmp-";
// What MakeHeldWorkFolder puts after the writer in its folder's temporary name.
constexpr std::string_view kMaking = "new";

// A process id as the suite writes it into names: decimal, no leading zero;
// 0 when the text is not one.
pid_t PidOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return static_cast<pid_t>(std::stol(std::string(digits)));
}

// The writer of "<target><.tmp-><pid>-<rest>" for a rest that `rest`
// accepts; 0 when the name is not of that form.
template <typename Rest>
pid_t WriterOf(std::string_view name, std::string_view target, Rest rest) {
  if (!name.starts_with(target) || name.substr(target.size(), kTmp.size()) != kTmp) return 0;
  const std::string_view after = name.substr(target.size() + kTmp.size());
  const size_t dash = after.find('-');
  if (dash == std::string_view::npos || !rest(after.substr(dash + 1))) return 0;
  return PidOf(after.substr(0, dash));
}

// The part mkostemp fills in: six letters or digits.
bool IsTemporarySuffix(std::string_view rest) {
  if (rest.size() != 6) return false;
  for (char c : rest)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Whether the process is a zombie as a whole: every thread of it has ended,
// and it waits only to be reaped. A writer killed a moment ago stays so for
// a while when its parent ended with it (whoever takes in orphans reaps it
// when it comes to it). A process whose first thread has ended while
// another runs shows the zombie state too, but counts its live threads.
bool Zombie(pid_t pid) {
  // "pid (name) state ppid ...": the fields are counted after the name's
  // last ")"; the number of threads is the 18th field after it.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return false;
  const std::string_view text(buffer, static_cast<size_t>(got));
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  if (state != 'Z' && state != 'X') return false;
  size_t at = close + 2;
  for (int field = 0; field < 17 && at != std::string_view::npos; ++field) at = text.find(' ', at + 1);
  return at != std::string_view::npos && text.substr(at + 1, 2) == "1 ";
}

// Only a writer that certainly no longer runs; a live one is saving.
bool Ended(pid_t writer) {
  if (writer <= 0) return false;
  if (::kill(writer, 0) != 0) return errno == ESRCH;
  return Zombie(writer);
}

// The kind of the entry at path, links not followed; 0 when it is not there.
mode_t KindAt(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the regular file at path when nobody holds it (links refused,
// nothing else opened): a writer at work holds what it writes, also one
// whose process id this process cannot see (another pid namespace), so a
// process id that looks ended alone never takes a live writer's file.
void RemoveIfUnheld(const std::filesystem::path& path) {
  const int fd = OpenRegularNative(path.string(), O_RDONLY, {kNoBound, false});
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

// Removes the temporaries of the named files of one folder whose writers
// have ended.
void RemoveEndedIn(const std::filesystem::path& folder, const std::set<std::string>& targets) {
  for (const std::string& name : NamesIn(folder)) {
    const size_t at = name.find(kTmp);
    if (at == std::string::npos) continue;
    // The target's name may hold ".tmp-" itself: every place is tried.
    for (size_t end = at; end != std::string::npos; end = name.find(kTmp, end + 1)) {
      const std::string target = name.substr(0, end);
      if (!targets.count(target)) continue;
      const std::filesystem::path path = folder / name;
      if (Ended(WriterOf(name, target, IsTemporarySuffix)) && KindAt(path) == S_IFREG) RemoveIfUnheld(path);
      break;
    }
  }
}

// Removes the folder with everything in it, the file `mark` last: a run
// killed meanwhile leaves the folder with its mark, or empty.
bool RemoveMarkLast(const std::filesystem::path& folder, std::string_view mark) {
  bool removed = true;
  for (const std::string& name : NamesIn(folder))
    if (name != mark) removed = RemoveTree((folder / name).string()) && removed;
  if (!removed) return false;
  ::unlink((folder / std::string(mark)).c_str());
  if (::rmdir(folder.c_str()) == 0 || errno == ENOENT) return true;
  SetErrnoError(errno, folder);
  return false;
}

// The hold or mark files found to be no regular file that were noted, each
// once in a process.
bool FirstNote(const std::string& native) {
  static std::mutex mutex;
  static std::set<std::string> noted;
  std::lock_guard<std::mutex> lock(mutex);
  return noted.insert(native).second;
}

// Locks the work file at native when nobody holds it: the descriptor that
// holds it, else -1. Opened through the door with links refused: what is no
// regular file is passed over, never waited on (a pipe put there would hold
// the caller for good), and told to note once; `shown` is its name as the
// caller's log gives it.
int HoldIfAbandoned(const std::filesystem::path& native, const std::string& shown, const PassedOver& note) {
  ReadRefusal why;
  const int fd = OpenRegularNative(native.string(), O_RDONLY, {kNoBound, false}, &why);
  if (fd < 0) {
    if (why.kind == ReadRefusal::Kind::kNotAFile && note && FirstNote(native.string()))
      note(shown + " " + why.Text() + ": passed over, left as it is");
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, native)) return fd;
  ::close(fd);
  return -1;
}

// The writer of a work folder named "<prefix><pid>_<n>"; 0 for other names.
pid_t WorkFolderWriter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  const std::string_view rest = name.substr(prefix.size());
  const size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos || underscore + 1 == rest.size()) return 0;
  const std::string_view number = rest.substr(underscore + 1);
  if (number.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return PidOf(rest.substr(0, underscore));
}

// A folder MakeHeldWorkFolder was making for a work folder of that prefix
// when its writer ended: "<work folder>.tmp-<writer>-new", a folder holding
// nothing but the hold file. Removed (the hold file, then the folder).
void RemoveEndedMaking(const std::filesystem::path& parent, const std::string& name, std::string_view prefix,
                       std::string_view holdName) {
  const size_t at = name.find(kTmp);
  if (at == std::string::npos) return;
  const std::string target = name.substr(0, at);
  if (!WorkFolderWriter(target, prefix)) return;
  const pid_t writer = WriterOf(name, target, [](std::string_view rest) { return rest == kMaking; });
  const std::filesystem::path path = parent / name;
  if (!Ended(writer) || KindAt(path) != S_IFDIR) return;
  const std::vector<std::string> inside = NamesIn(path);
  for (const std::string& entry : inside)
    if (entry != holdName || KindAt(path / entry) != S_IFREG) return;
  if (inside.empty()) {
    ::rmdir(path.c_str());
    return;
  }
  // Its writer holds the hold file until the folder has its name: one whose
  // process id this process cannot see is still at work.
  const std::filesystem::path holdFile = path / std::string(holdName);
  const int fd = HoldIfAbandoned(holdFile, holdFile.string(), {});
  if (fd < 0) return;
  ::unlink(holdFile.c_str());
  ::rmdir(path.c_str());
  ::close(fd);
}

}  // namespace

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  RemoveEndedIn(target.parent_path(), {target.filename().string()});
}

void RemoveStaleTemporaries(std::string_view target) {
  if (auto native = ToNative(target)) RemoveStaleTemporaries(std::filesystem::path(*native));
}

void RemoveStaleTemporaries(const std::vector<std::string>& targets) {
  std::map<std::filesystem::path, std::set<std::string>> byFolder;
  for (const std::string& target : targets) {
    if (auto native = ToNative(target)) {
      const std::filesystem::path path(*native);
      byFolder[path.parent_path()].insert(path.filename().string());
    }
  }
  for (const auto& [folder, names] : byFolder) RemoveEndedIn(folder, names);
}

std::string TemporaryPrefix(std::string_view name, int writer) {
  return std::string(name) + std::string(kTmp) + std::to_string(writer) + "-";
}

std::string WorkFolderName(std::string_view prefix, unsigned n) {
  return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(n);
}

bool RemoveAbandonedWorkFolder(std::string_view folder, std::string_view holdName, const PassedOver& note) {
  auto native = ToNative(folder);
  if (!native) return false;
  const std::filesystem::path path(*native);
  // Removed under the hold: no writer takes the folder meanwhile.
  const int fd = HoldIfAbandoned(path / std::string(holdName), Join(folder, holdName), note);
  if (fd < 0) return false;
  const bool removed = RemoveMarkLast(path, holdName);
  ::close(fd);
  return removed;
}

void RemoveAbandonedWorkFolders(std::string_view parent, std::string_view prefix, std::string_view holdName,
                                const PassedOver& note) {
  auto native = ToNative(parent);
  if (!native || prefix.empty()) return;
  const std::filesystem::path folder(*native);
  for (const std::string& name : NamesIn(folder)) {
    if (!name.starts_with(prefix)) continue;
    const std::filesystem::path path = folder / name;
    if (name.find(kTmp) != std::string::npos) {
      RemoveEndedMaking(folder, name, prefix, holdName);
    } else if (KindAt(path) == S_IFDIR && !RemoveAbandonedWorkFolder(Join(parent, name), holdName, note) &&
               Ended(WorkFolderWriter(name, prefix))) {
      // Left empty by a writer killed after its hold file went.
      ::rmdir(path.c_str());
    }
  }
}

bool MakeHeldWorkFolder(std::string_view folder, std::string_view holdName, WorkFileHold& hold) {
  hold.Release();
  auto native = ToNative(folder);
  if (!native) return false;
  const std::filesystem::path target(*native);
  const std::filesystem::path making = TemporaryPrefix(target.string(), ::getpid()) + std::string(kMaking);
  if (::mkdir(making.c_str(), 0755) != 0) {
    SetErrnoError(errno, making);
    return false;
  }
  const std::filesystem::path holdPath = making / std::string(holdName);
  if (!hold.Take(holdPath.string())) {
    RemoveTree(making.string());
    return false;
  }
  if (::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    hold.Release();
    RemoveTree(making.string());
    SetErrnoError(err, target);
    return false;
  }
  return true;
}

bool RemoveHeldWorkFolder(std::string_view folder, std::string_view holdName, WorkFileHold& hold) {
  auto native = ToNative(folder);
  const bool removed = native && RemoveMarkLast(std::filesystem::path(*native), holdName);
  hold.Release();
  return removed;
}

bool RemoveAbandonedWorkFile(std::string_view path, const PassedOver& note) {
  auto native = ToNative(path);
  if (!native) return false;
  ReadRefusal why;
  const int fd = OpenRegularNative(*native, O_RDONLY, {kNoBound, false}, &why);
  if (fd < 0) {
    if (why.kind == ReadRefusal::Kind::kNotAFile && note && FirstNote(*native))
      note(std::string(path) + " " + why.Text() + ": passed over, left as it is");
    return why.kind == ReadRefusal::Kind::kMissing;
  }
  // Held by nobody: its writer has ended. The file is removed under the
  // hold, so no writer takes it meanwhile.
  bool gone = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) gone = !SameFile(fd, *native) || ::unlink(native->c_str()) == 0;
  ::close(fd);
  return gone;
}

}  // namespace tqv::fs
