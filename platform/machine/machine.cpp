#include "platform/machine/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
};
State g_state;

stdfs::path DefaultRoot() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return stdfs::path(xdg) / "tqv" / "machine";
  if (const char* home = std::getenv("HOME"); home && *home)
    return stdfs::path(home) / ".local" / "share" / "tqv" / "machine";
  return stdfs::path("/tmp") / ("tqv-machine-" + std::to_string(::getuid()));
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

[[noreturn]] void RefuseFolder(const stdfs::path& root) {
  std::fprintf(stderr,
               "%s: %s is not a machine folder (%s).\n"
               "Check TQV_MACHINE or --machine, or make a machine there with: tqv-setup --machine %s\n",
               ProgramName().c_str(), root.c_str(),
               stdfs::exists(root) ? "it holds no drives.map" : "it does not exist",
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
  g_state.isMachine = IsMachineFolder(root);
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

void SaveDrivesLocked() {
  std::string out;
  for (const auto& [letter, folder] : g_state.drives) {
    out += letter;
    out += '=';
    out += folder.string();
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

bool IsMachineFolder(const std::string& folder) {
  std::error_code ec;
  const stdfs::path p(folder);
  return stdfs::is_directory(p, ec) && stdfs::is_regular_file(p / "drives.map", ec);
}

bool Create() {
  std::lock_guard lock(g_mutex);
  const stdfs::path root = NamedRoot();
  if (IsMachineFolder(root)) return true;
  MakePrivateDir(root);
  std::error_code ec;
  if (!stdfs::is_directory(root, ec)) return false;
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
  if (!g_state.isMachine) RefuseFolder(g_state.root);
  return g_state.root;
}

}  // namespace

std::string Root() { return RootPath().string(); }

std::string RegistryFile() { return (RootPath() / "registry.db").string(); }

std::string SessionDir() {
  stdfs::path p = RootPath() / "session";
  MakePrivateDir(p);
  return p.string();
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
  if (!g_state.isMachine) RefuseFolder(g_state.root);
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
  g_state = State{};
}

}  // namespace tqv::machine
