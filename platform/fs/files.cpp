#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/descriptor_copy.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"

namespace tqv::fs {

namespace {

// The program's standard input as a named input ("-"): a pipe, a socket, a
// terminal or a regular file is read; another device is refused. Not
// closed: it stays the program's.
int StandardInput(size_t* size, ReadRefusal* why) {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) {
    RefuseReadError(errno, why);
    return -1;
  }
  if ((S_ISCHR(st.st_mode) && !::isatty(STDIN_FILENO)) || S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    if (why) {
      *why = ReadRefusal{};
      why->kind = ReadRefusal::Kind::kNotAFile;
      why->what = ModeNoun(st.st_mode);
      why->error = ERROR_ACCESS_DENIED;
    }
    return -1;
  }
  *size = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  return STDIN_FILENO;
}

}  // namespace

bool ReadFileBytes(std::string_view path, std::string& out, const ReadRules& rules, ReadRefusal* why) {
  size_t size = 0;
  const bool standardInput = rules.streams && path == "-";
  const int fd = standardInput ? StandardInput(&size, why) : OpenForReading(path, &size, rules, why);
  if (fd < 0) return false;
  // Closes what was opened here (standard input stays open).
  auto close = [&](int descriptor) {
    if (!standardInput) ::close(descriptor);
  };
  if (size > rules.bound) {
    RefuseTooLarge(size, rules.bound, why);
    close(fd);
    return false;
  }
  // Room for the size the file has now, so that it is read without
  // regrowth; a file that grows meanwhile is still read whole, up to the
  // bound.
  std::string data;
  if (size > 0) data.reserve(size);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      RefuseReadError(errno, why);
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > rules.bound) {
      close(fd);
      RefuseTooLarge(data.size() + static_cast<size_t>(n), rules.bound, why);
      return false;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  out.swap(data);
  return true;
}

bool CopyScratchFile(std::string_view from, std::string_view to) {
  auto src = ToNative(from);
  auto dst = ToNative(to);
  if (!src || !dst) return false;
  // The source is a named file: a regular file only (open_for_reading.h).
  int in = OpenRegularNative(*src, O_RDONLY);
  if (in < 0) return false;
  int out = ::open(dst->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    SetErrnoError(errno, *dst);
    ::close(in);
    return false;
  }
  int err = CloneOrCopyDescriptorBytes(in, out);
  bool ok = err == 0;
  ::close(in);
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(dst->c_str());
    SetErrnoError(err, *dst);
  }
  return ok;
}

bool MakeFolders(const std::string& nativeFolder, unsigned mode) {
  const std::filesystem::path folder(nativeFolder);
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      SetErrnoError(errno, made);
      return false;
    }
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFileAtomic(std::string_view path, std::string_view data) {
  AtomicFile file(path);
  return file.ok() && file.Write(data) && file.Commit();
}

bool MakeLink(const std::string& nativeTarget, std::string_view link) {
  auto native = ToNative(link);
  if (!native) return false;
  if (const std::string parent = ParentOf(*native); !parent.empty() && !MakeFolders(parent)) return false;
  if (::symlink(nativeTarget.c_str(), native->c_str()) != 0) {
    SetErrnoError(errno, *native);
    return false;
  }
  return true;
}

}  // namespace tqv::fs
