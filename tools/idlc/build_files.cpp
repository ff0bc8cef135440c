/*
 * Gives the interface compiler its path helpers on plain POSIX calls; AbsolutePath builds on
 * JoinPath, and the folder and rename helpers turn failures into std::runtime_error carrying the
 * strerror text.
 */
#include "tools/idlc/build_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace idlc {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder yields the name alone, so folder.back() below only runs on a non-empty folder.
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) throw std::runtime_error("cannot read the current folder: " + std::string(std::strerror(errno)));
  const std::string out = JoinPath(cwd, path);
  std::free(cwd);
  return out;
}

void MakeFolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  // Makes each prefix ending at a slash, skipping a leading one: "/a/b/c.h" creates "/a" then
  // "/a/b"; EEXIST is accepted so folders that already exist pass.
  for (size_t end = file.find('/', 1); end != std::string::npos && end <= slash; end = file.find('/', end + 1)) {
    const std::string folder = file.substr(0, end);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + folder + ": " + std::strerror(errno));
  }
}

void RenameOver(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw std::runtime_error("cannot rename " + from + " to " + to + ": " + std::strerror(errno));
}

}  // namespace idlc
