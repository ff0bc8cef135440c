#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/background_close.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/descriptor_copy.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/files.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

// The file a commit replaces, held open across the rename when it is large
// enough for its freeing to cost (at least `from` bytes); -1 otherwise. Only
// a regular file is held, opened through the door with links refused (a
// pipe is never waited on; a link's file keeps its name).
int HoldReplaced(const std::string& target, std::uint64_t from) {
  std::uint64_t size = 0;
  const DWORD error = GetLastError();
  const int fd = OpenRegularNative(target, O_RDONLY, {kNoBound, false}, nullptr, &size);
  SetLastError(error);
  if (fd >= 0 && size < from) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Makes this process's temporary for the native target
// ("<name>.tmp-<pid>-XXXXXX") and holds it (an flock through a second
// descriptor, *held, kept across the stream's close until the rename), so
// that a clean-up never takes it while it is written, whatever process id
// the cleaner sees. A clean-up that took the file in the moment between
// its making and the hold has removed it: another one is made. The
// descriptor to write, or -1 with GetLastError set.
int MakeHeldTemporary(const std::filesystem::path& native, std::string* temp, int* held) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    *temp = (native.parent_path() / (TemporaryPrefix(native.filename().string(), ::getpid()) + "XXXXXX")).string();
    const int fd = ::mkostemp(temp->data(), O_CLOEXEC);
    if (fd < 0) {
      SetErrnoError(errno, native);
      return -1;
    }
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      *held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (*held >= 0) return fd;
      const int err = errno;
      ::close(fd);
      ::unlink(temp->c_str());
      SetErrnoError(err, native);
      return -1;
    }
    ::close(fd);  // the clean-up that holds it removes it
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return -1;
}

void ReleaseHeld(int& held) {
  if (held >= 0) ::close(held);
  held = -1;
}

}  // namespace

AtomicFile::AtomicFile(Sync sync) : sync_(sync), closeReplacedFrom_(kBackgroundCloseFrom) {}

AtomicFile::AtomicFile(std::string_view target, Sync sync) : AtomicFile(sync) { OpenOwn(target); }

void AtomicFile::OpenOwn(std::string_view target) {
  if (auto native = ToNative(target)) Open(*native);
}

AtomicFile::AtomicFile(Native target, Sync sync) : sync_(sync), closeReplacedFrom_(kBackgroundCloseFrom) { Open(std::string(target.path)); }

AtomicFile::AtomicFile(Named target, Sync sync) : AtomicFile(sync) { OpenNamed(target); }

void AtomicFile::OpenNamed(Named target) {
  OutputPlace place = FindOutputPlace(target.path, target.dash);
  switch (place.kind) {
    case OutputPlace::Kind::kFile: Open(place.file); return;
    case OutputPlace::Kind::kRefused: refusal_ = std::move(place.why); return;
    case OutputPlace::Kind::kStream: break;
  }
  file_ = ::fdopen(place.stream, "wb");
  if (file_ == nullptr) {
    const int err = errno;
    ::close(place.stream);
    SetLastError(Win32FromErrno(err));
    return;
  }
  stream_ = true;
}

void AtomicFile::Open(const std::string& nativeTarget) {
  const std::filesystem::path native(nativeTarget);
  // A link in the target's place is replaced, never written through.
  struct stat st;
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return;
  }
  const mode_t mode = ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? st.st_mode & 0775 : 0644;
  if (sync_ == Sync::kToDisk) RemoveStaleTemporaries(native);
  // Named as RemoveStaleTemporaries expects: "<name>.tmp-<pid>-XXXXXX".
  std::string temp;
  const int fd = MakeHeldTemporary(native, &temp, &held_);
  if (fd < 0) return;
  ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    ReleaseHeld(held_);
    SetLastError(Win32FromErrno(err));
    return;
  }
  temp_ = std::move(temp);
  target_ = nativeTarget;
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Write(std::string_view bytes) {
  return file_ != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size());
}

bool AtomicFile::WriteCopyOf(std::string_view source, ReadRefusal* why) {
  if (file_ == nullptr || std::fflush(file_) != 0) {
    SetLastError(file_ == nullptr ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT);
    return false;
  }
  size_t size = 0;
  const int in = OpenForReading(source, &size, {}, why);
  if (in < 0) return false;
  const int err = CopyDescriptorBytes(in, ::fileno(file_));
  ::close(in);
  if (err != 0) {
    SetLastError(Win32FromErrno(err));
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (file_ == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  int err = ok ? 0 : (errno != 0 ? errno : EIO);
  if (stream_) {
    // A pipe or a device: what was written has gone to it.
    if (std::fclose(file_) != 0 && ok) {
      ok = false;
      err = errno;
    }
    file_ = nullptr;
    if (!ok) SetLastError(Win32FromErrno(err));
    return ok;
  }
  if (ok && sync_ == Sync::kToDisk && ::fsync(::fileno(file_)) != 0) {
    ok = false;
    err = errno;
  }
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  file_ = nullptr;
  // A large file replaced loses its last name with the rename; its last
  // close, where the file system frees it, is left to the closing thread.
  const int replaced = ok ? HoldReplaced(target_, closeReplacedFrom_) : -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (replaced >= 0) CloseInBackground(replaced, closeReplacedFrom_);
  if (!ok) ::unlink(temp_.c_str());
  ReleaseHeld(held_);
  if (!ok) SetLastError(Win32FromErrno(err));
  temp_.clear();
  return ok;
}

void AtomicFile::Abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  ReleaseHeld(held_);
}

}  // namespace tqv::fs
