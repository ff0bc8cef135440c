#include "platform/machine/machine.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/text/codepage.h"
#include "platform/text/textfile.h"

namespace stdfs = std::filesystem;

namespace tqv::machine {
namespace {

std::mutex g_mutex;
struct State {
  bool loaded = false;
  bool isMachine = false;
  stdfs::path root;
  std::map<char, stdfs::path> drives;
  int sessionFolder = -1;  // the session folder held open for its short name (SessionDir)
  std::string refusal;     // why the named folder is not taken, when it is not
};
State g_state;

// The default without a home folder: a name in /tmp, where every user may
// make it first (a folder of theirs, or a link to one).
stdfs::path SharedTempRoot() { return stdfs::path("/tmp") / ("tqv-machine-" + std::to_string(::getuid())); }

stdfs::path DefaultRoot() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return stdfs::path(xdg) / "tqv" / "machine";
  if (const char* home = std::getenv("HOME"); home && *home)
    return stdfs::path(home) / ".local" / "share" / "tqv" / "machine";
  return SharedTempRoot();
}

// Why a machine folder at the shared /tmp name is not this user's own, or
// "" when it is (or does not exist yet): only a folder itself, not a link,
// that belongs to this user and that no other user may write in is taken.
// Any other name was chosen by a person (TQV_MACHINE, --machine, the home).
std::string WhyNotOwnFolder(const stdfs::path& folder) {
  if (folder != SharedTempRoot()) return "";
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link in a folder every user may write in";
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != ::geteuid())
    return "it belongs to another user (user id " + std::to_string(st.st_uid) + ") in a folder every user may write in";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("other users may write in it (mode ") + mode + ") in a folder every user may write in";
  }
  return "";
}

// Makes a folder and its missing parents with an explicit mode (the
// caller's umask can only take rights away).
void MakeDirs(const stdfs::path& p, mode_t mode) {
  stdfs::path made;
  for (const auto& part : p) {
    made /= part;
    ::mkdir(made.c_str(), mode);
  }
}

// A folder only its owner may enter (the machine, its session, Temp).
void MakePrivateDir(const stdfs::path& p) {
  MakeDirs(p, 0700);
  ::chmod(p.c_str(), 0700);
}

stdfs::path NamedRoot() {
  const char* env = std::getenv("TQV_MACHINE");
  stdfs::path root = (env && *env) ? stdfs::path(env) : DefaultRoot();
  std::error_code ec;
  return stdfs::absolute(root, ec).lexically_normal();
}

std::string ProgramName() {
  std::error_code ec;
  stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("tqv") : exe.filename().string();
}

[[noreturn]] void RefuseFolder(const stdfs::path& root, const std::string& why) {
  std::fprintf(stderr,
               "%s: %s is not a machine folder (%s).\n"
               "Check TQV_MACHINE or --machine, or make a machine there with: tqv-setup --machine %s\n",
               ProgramName().c_str(), root.c_str(),
               !why.empty() ? why.c_str() : stdfs::exists(root) ? "it holds no drives.map" : "it does not exist",
               root.c_str());
  std::fflush(stderr);
  std::exit(2);
}

// The whole of a small file, read without the C++ streams (whose locale
// every program would otherwise load for this one read at its start).
bool ReadWhole(const stdfs::path& file, std::string& out) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return n == 0;
}

// Loads the named folder and, when it is a machine, its drives. A folder
// that is not a machine has no drives (Windows paths do not resolve); what
// needs the machine itself asks Root, which refuses it.
void LoadLocked() {
  if (g_state.loaded) return;
  const stdfs::path root = NamedRoot();
  g_state.root = root;
  g_state.drives.clear();
  g_state.refusal = WhyNotOwnFolder(root);
  g_state.isMachine = g_state.refusal.empty() && IsMachineFolder(root);
  if (!g_state.isMachine) {
    g_state.loaded = true;
    return;
  }
  std::string all;
  if (ReadWhole(root / "drives.map", all)) {
    for (const auto& line : text::SplitLines(all)) {
      auto eq = line.find('=');
      if (eq != 1) continue;
      char letter = text::ToUpperAnsi(line[0]);
      stdfs::path folder(line.substr(2));
      if (folder.is_relative()) folder = root / folder;
      g_state.drives[letter] = folder.lexically_normal();
    }
  }
  g_state.loaded = true;
}

// A drive's folder as drives.map names it: by its path in the machine
// folder when it lies there ("C=c"), so that the machine keeps its drives
// when it is moved or copied; else in full.
std::string DriveEntry(const stdfs::path& folder) {
  const stdfs::path inside = folder.lexically_relative(g_state.root);
  if (!inside.empty() && *inside.begin() != ".." && inside != ".") return inside.string();
  return folder.string();
}

void SaveDrivesLocked() {
  std::string out;
  for (const auto& [letter, folder] : g_state.drives) {
    out += letter;
    out += '=';
    out += DriveEntry(folder);
    out += '\n';
  }
  stdfs::path tmp = g_state.root / ("drives.map.tmp" + std::to_string(::getpid()));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < out.size();) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  stdfs::rename(tmp, g_state.root / "drives.map");
}

}  // namespace

std::string NamedFolder() { return NamedRoot().string(); }

std::string WhyNoMachineIn(const std::string& folder) {
  const stdfs::path root = stdfs::path(folder).lexically_normal();
  if (folder.empty() || root.is_relative()) return "the path is not absolute";
  for (const auto& part : root) {
    if (part.native().size() > NAME_MAX)
      return "the folder name \"" + part.native().substr(0, 32) + "...\" has " +
             std::to_string(part.native().size()) + " characters; the system allows " + std::to_string(NAME_MAX);
  }
  // Drive C: is the machine's folder "c", and a Windows path there has up
  // to MAX_PATH (260) characters.
  constexpr size_t kInside = 2 + 260;
  if (root.native().size() + kInside >= PATH_MAX)
    return "the path has " + std::to_string(root.native().size()) + " characters; with the " +
           std::to_string(kInside) + " a path of drive C: adds, the machine's paths would be longer than the system allows (" +
           std::to_string(PATH_MAX - 1) + ")";
  if (std::string why = WhyNotOwnFolder(root); !why.empty()) return why;
  std::error_code ec;
  // The programs of a machine find its system folder by a way relative to
  // their own folder, which a copy in another folder can follow out of
  // drive C: into another machine's drive C: above it, whose folders match.
  // That is a matter of making a machine there: a machine that is one
  // already is repaired whatever lies above it.
  const bool made = IsMachineFolder(root.string());
  for (stdfs::path above = root; !made; above = above.parent_path()) {
    if (stdfs::is_directory(above / "WINDOWS" / "SYSTEM32", ec))
      return above.string() + " holds WINDOWS/SYSTEM32 above the machine's drive C: (another machine's system "
             "folder), whose libraries the machine's programs could load";
    if (!above.has_relative_path()) break;
  }
  // The folder, or the nearest of its parents that exists, must be a folder
  // this user can make folders and files in.
  stdfs::path existing = root;
  while (!stdfs::exists(existing, ec) && existing.has_relative_path()) existing = existing.parent_path();
  if (!stdfs::is_directory(existing, ec)) return existing.string() + " is not a folder";
  if (existing == root && IsMachineFolder(root.string())) return "";
  if (::access(existing.c_str(), W_OK | X_OK) != 0)
    return "no folder can be made in " + existing.string() + ": " + std::strerror(errno);
  return "";
}

bool IsMachineFolder(const std::string& folder) {
  std::error_code ec;
  const stdfs::path p(folder);
  return stdfs::is_directory(p, ec) && stdfs::is_regular_file(p / "drives.map", ec);
}

bool Create() {
  std::lock_guard lock(g_mutex);
  const stdfs::path root = NamedRoot();
  if (root == SharedTempRoot()) {
    // Made here first, so that a folder another user makes under the name
    // later cannot be taken for it; one that was there already is checked.
    ::mkdir(root.c_str(), 0700);
    if (!WhyNotOwnFolder(root).empty()) return false;
  }
  if (IsMachineFolder(root)) return true;
  MakePrivateDir(root);
  std::error_code ec;
  if (!stdfs::is_directory(root, ec)) return false;
  if (g_state.sessionFolder >= 0) ::close(g_state.sessionFolder);
  g_state = State{};
  g_state.root = root;
  g_state.drives['C'] = root / "c";
  g_state.loaded = true;
  g_state.isMachine = true;
  SaveDrivesLocked();
  return IsMachineFolder(root);
}

namespace {

stdfs::path RootPath() {
  std::lock_guard lock(g_mutex);
  LoadLocked();
  if (!g_state.isMachine) RefuseFolder(g_state.root, g_state.refusal);
  return g_state.root;
}

}  // namespace

std::string Root() { return RootPath().string(); }

std::string RegistryFile() { return (RootPath() / "registry.db").string(); }

std::string SessionDir() {
  stdfs::path p = RootPath() / "session";
  MakePrivateDir(p);
  // The session's sockets lie in this folder, and the system takes a
  // socket's name only up to sizeof sun_path (108 bytes). In a machine whose
  // path is longer, the folder is named through a descriptor this process
  // holds open, "/proc/self/fd/<n>", which every process resolves to its
  // own descriptor of the same folder.
  constexpr size_t kLongestSocketName = 16;  // "/services.sock" and room
  if (p.native().size() + kLongestSocketName < sizeof(sockaddr_un{}.sun_path)) return p.string();
  std::lock_guard lock(g_mutex);
  if (g_state.sessionFolder < 0)
    g_state.sessionFolder = ::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (g_state.sessionFolder < 0) return p.string();
  return "/proc/self/fd/" + std::to_string(g_state.sessionFolder);
}

std::optional<std::string> DriveRoot(char letter) {
  std::lock_guard lock(g_mutex);
  LoadLocked();
  auto it = g_state.drives.find(text::ToUpperAnsi(letter));
  if (it == g_state.drives.end()) return std::nullopt;
  return it->second.string();
}

void SetDrive(char letter, const std::string& folder) {
  std::lock_guard lock(g_mutex);
  LoadLocked();
  if (!g_state.isMachine) RefuseFolder(g_state.root, g_state.refusal);
  char l = text::ToUpperAnsi(letter);
  if (folder.empty()) {
    g_state.drives.erase(l);
  } else {
    std::error_code ec;
    g_state.drives[l] = stdfs::absolute(folder, ec).lexically_normal();
  }
  SaveDrivesLocked();
}

std::string WindowsDir() { return "C:\\WINDOWS"; }
std::string SystemDir() { return "C:\\WINDOWS\\SYSTEM32"; }
std::string TempDir() { return "C:\\Temp\\"; }

void EnsureLayout() {
  stdfs::path root = RootPath();
  std::optional<stdfs::path> c = DriveRoot('C');
  if (!c) return;
  MakeDirs(*c / "WINDOWS" / "SYSTEM32", 0755);
  MakePrivateDir(*c / "Temp");
  if (!stdfs::exists(root / "drives.map")) {
    std::lock_guard lock(g_mutex);
    SaveDrivesLocked();
  }
}

void Reset() {
  std::lock_guard lock(g_mutex);
  if (g_state.sessionFolder >= 0) ::close(g_state.sessionFolder);
  g_state = State{};
}

}  // namespace tqv::machine
