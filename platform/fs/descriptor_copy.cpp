/*
 * Moves bytes from one descriptor to another. It first copies inside the kernel with
 * copy_file_range, in steps of up to 1 GiB. Once the kernel refuses the pair, it uses a 64 KiB
 * buffer of reads and writes instead. CloneOrCopyDescriptorBytes tries a FICLONE block share
 * before any copying.
 */
#include "platform/fs/descriptor_copy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tqv::fs {

int CopyDescriptorBytes(int in, int out) {
  bool inKernel = true;
  char buf[65536];
  for (;;) {
    ssize_t n = -1;
    if (inKernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      // These errors switch to the buffer for the rest of the call and retry at once, with nothing
      // copied yet by that attempt.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        inKernel = false;
        continue;
      }
    } else {
      n = ::read(in, buf, sizeof buf);
      if (n > 0) {
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            n = -1;
            break;
          }
          done += w;
        }
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
  }
}

int CloneOrCopyDescriptorBytes(int in, int out) {
  return ::ioctl(out, FICLONE, in) == 0 ? 0 : CopyDescriptorBytes(in, out);
}

}  // namespace tqv::fs
