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
#include "platform/fs/path.h"

namespace tqv::fs {

bool ReadFileBytes(std::string_view path, std::string& out) {
  auto native = ToNative(path);
  if (!native) return false;
  int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErrnoError(errno, *native);
    return false;
  }
  // Room for the size the file has now, so that it is read without
  // regrowth; a file that grows meanwhile is still read whole.
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(Win32FromErrno(errno));
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  out.swap(data);
  return true;
}

bool CopyScratchFile(std::string_view from, std::string_view to) {
  auto src = ToNative(from);
  auto dst = ToNative(to);
  if (!src || !dst) return false;
  int in = ::open(src->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetErrnoError(errno, *src);
    return false;
  }
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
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
