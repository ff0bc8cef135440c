// A file of its own with another file's bytes: a clone where the file system
// shares blocks copy-on-write, else a copy in the kernel; never a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/descriptor_copy.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"

namespace tqv::fs {

bool PlacePrivateCopy(std::string_view from, std::string_view to) {
  // A regular file only, through the door of named files.
  const int in = OpenRegularNative(std::string(from), O_RDONLY);
  struct stat st;
  if (in < 0) return false;
  if (::fstat(in, &st) != 0) {
    SetLastError(Win32FromErrno(errno));
    ::close(in);
    return false;
  }
  // A set-up killed mid-way left its temporary beside the target.
  RemoveStaleTemporaries(std::filesystem::path(std::string(to)));
  AtomicFile out(AtomicFile::Native{to}, AtomicFile::Sync::kNone);
  if (!out.ok()) {
    ::close(in);
    return false;
  }
  const int fd = ::fileno(out.file());
  int err = CloneOrCopyDescriptorBytes(in, fd);
  if (err == 0) {
    // The source's rights without write rights for others, and its times.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(fd, st.st_mode & 0755) != 0 || ::futimens(fd, times) != 0) err = errno;
  }
  ::close(in);
  if (err != 0) {
    SetLastError(Win32FromErrno(err));
    return false;  // the temporary goes with `out`
  }
  return out.Commit();
}

}  // namespace tqv::fs
