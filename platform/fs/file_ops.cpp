// Copy, move, delete, folders and attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/descriptor_copy.h"
#include "platform/fs/file_api.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"

namespace stdfs = std::filesystem;

namespace {

using tqv::fs::SetErrnoError;

bool Native(const char* path, stdfs::path& out) {
  // A null or empty name gives 3; a failing ToNative returns false without another error being set
  // here.
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  auto n = tqv::fs::ToNative(path);
  if (!n) return false;
  out = std::move(*n);
  return true;
}

// The native path of a name and its status (links followed when follow,
// as stat, else as lstat); false with the last error set.
bool StatNamed(const char* name, bool follow, stdfs::path& p, struct stat& st) {
  if (!Native(name, p)) return false;
  if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) {
    SetErrnoError(errno, p);
    return false;
  }
  return true;
}

// Copies src into a new temporary file beside dst; returns its name (empty
// with the last error set on failure).
std::string CopyToTemp(const stdfs::path& src, const stdfs::path& dst) {
  // The source comes in by the door of named files: a regular file only.
  int in = tqv::fs::OpenRegularNative(src.string(), O_RDONLY);
  if (in < 0) return {};
  struct stat st;
  if (::fstat(in, &st) != 0) {
    SetErrnoError(errno, src);
    ::close(in);
    return {};
  }
  // mkostemp fills in the six X characters, so the temporary sits in dst's folder, on the file
  // system where the rename or link that finishes the copy works.
  std::string tmp = dst.string() + ".tmpXXXXXX";
  // The file is created exclusively, and O_CLOEXEC keeps the descriptor out of programs this
  // process executes.
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    int err = errno;
    ::close(in);
    SetErrnoError(err, dst);
    return {};
  }
  int err = tqv::fs::CopyDescriptorBytes(in, out);
  bool ok = err == 0;
  if (ok) {
    ::fchmod(out, st.st_mode & 0755);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // Flushing before the rename puts the contents on disk before the name appears; a failed flush
    // fails the copy.
    if (::fsync(out) != 0) {
      ok = false;
      err = errno;
    }
  }
  ::close(in);
  // A failing close counts only when nothing failed before, so err keeps the first error.
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    SetLastError(tqv::fs::Win32FromErrno(err));
    return {};
  }
  return tmp;
}

bool IsDir(const stdfs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ExistsNoFollow(const stdfs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// An existing file the owner may not write (the read-only attribute).
bool IsReadOnlyFile(const stdfs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// Moves by copying, for moves between file systems (files only).
bool CopyThenDelete(const stdfs::path& src, const stdfs::path& dst, bool replace) {
  // Folders are not copied, so a folder moved between file systems gives 17.
  if (IsDir(src)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return false;
  }
  std::string tmp = CopyToTemp(src, dst);
  if (tmp.empty()) return false;
  // Without replace, RENAME_NOREPLACE makes an existing target fail with EEXIST, which is reported
  // as 183.
  int r = replace ? ::rename(tmp.c_str(), dst.c_str())
                  : ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (r != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : tqv::fs::Win32FromErrno(err));
    return false;
  }
  ::unlink(src.c_str());
  return true;
}

bool Move(const char* from, const char* to, DWORD flags) {
  stdfs::path src, dst;
  if (!Native(from, src)) return false;
  if (!to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!Native(to, dst)) return false;
  if (!ExistsNoFollow(src)) {
    SetLastError(tqv::fs::MissingError(src));
    return false;
  }
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  // A folder target, or a file its owner may not write, is refused with 5 before anything moves;
  // both tests follow links.
  if (replace && (IsDir(dst) || IsReadOnlyFile(dst))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int r;
  if (replace) {
    r = ::rename(src.c_str(), dst.c_str());
  } else {
    r = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
      // File systems without no-replace renames: check, then rename.
      if (ExistsNoFollow(dst)) {
        errno = EEXIST;
      } else {
        r = ::rename(src.c_str(), dst.c_str());
      }
    }
  }
  if (r == 0) return true;
  int err = errno;
  // Only EXDEV with MOVEFILE_COPY_ALLOWED falls back to copying; without the flag, EXDEV is
  // reported like any other errno.
  if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) return CopyThenDelete(src, dst, replace);
  // ENOTEMPTY comes from renaming a folder over a folder with entries; both it and EEXIST give
  // 183.
  if (err == EEXIST || err == ENOTEMPTY) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else if (err == ENOENT) {
    SetLastError(tqv::fs::MissingError(dst));
  } else {
    SetErrnoError(err, dst);
  }
  return false;
}

}  // namespace

BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists) {
  stdfs::path src, dst;
  if (!Native(existingFile, src) || !Native(newFile, dst)) return FALSE;
  if (!ExistsNoFollow(src)) {
    SetLastError(tqv::fs::MissingError(src));
    return FALSE;
  }
  // lstat is used here, so even a link whose target is missing counts as an existing target and
  // gives 80.
  if (failIfExists && ExistsNoFollow(dst)) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  // This test follows links, so a link to a folder also gives 5.
  if (IsDir(dst) || IsReadOnlyFile(dst)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string tmp = CopyToTemp(src, dst);
  if (tmp.empty()) return FALSE;
  int r;
  if (failIfExists) {
    // link() fails when the name exists, so two copiers cannot both win.
    r = ::link(tmp.c_str(), dst.c_str());
    // Once linked, dst and the temporary name the same file, so dropping the temporary leaves only
    // dst.
    if (r == 0) ::unlink(tmp.c_str());
  } else {
    r = ::rename(tmp.c_str(), dst.c_str());
  }
  if (r != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      SetErrnoError(err, dst);
    }
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileA(const char* existingFile, const char* newFile) {
  // Always allows moves between file systems and never replaces an existing target.
  return Move(existingFile, newFile, MOVEFILE_COPY_ALLOWED) ? TRUE : FALSE;
}

BOOL MoveFileExA(const char* existingFile, const char* newFile, DWORD flags) {
  return Move(existingFile, newFile, flags) ? TRUE : FALSE;
}

BOOL DeleteFileA(const char* fileName) {
  stdfs::path p;
  struct stat st;
  // Links are not followed: a link is deleted itself, whatever it points at.
  if (!StatNamed(fileName, false, p, st)) return FALSE;
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(p.c_str()) != 0) {
    SetErrnoError(errno, p);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryA(const char* pathName, void*) {
  stdfs::path p;
  if (!Native(pathName, p)) return FALSE;
  if (::mkdir(p.c_str(), 0755) != 0) {
    int err = errno;
    if (err == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else if (err == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else {
      SetErrnoError(err, p);
    }
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(const char* pathName) {
  stdfs::path p;
  if (!Native(pathName, p)) return FALSE;
  if (::rmdir(p.c_str()) != 0) {
    int err = errno;
    if (err == ENOTDIR) {
      // When something exists at the path (not followed), it is not a folder and gives 267;
      // otherwise a folder on the way is missing, 3.
      SetLastError(ExistsNoFollow(p) ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
    } else if (err == ENOTEMPTY || err == EEXIST) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
    } else {
      SetErrnoError(err, p);
    }
    return FALSE;
  }
  return TRUE;
}

namespace tqv::fs {

// Only the owner's write bit is read. A 0444 file gives ARCHIVE|READONLY (0x21), and a 0555 folder
// gives DIRECTORY|READONLY (0x11); every non-folder, devices too, is ARCHIVE.
DWORD AttributesOf(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

}  // namespace tqv::fs

DWORD GetFileAttributesA(const char* fileName) {
  stdfs::path p;
  struct stat st;
  if (!StatNamed(fileName, true, p, st)) return INVALID_FILE_ATTRIBUTES;
  return tqv::fs::AttributesOf(st);
}

BOOL GetFileAttributesExA(const char* fileName, GET_FILEEX_INFO_LEVELS level, void* fileInformation) {
  // An unknown level or a null buffer is refused with the invalid-parameter error.
  if (level != GetFileExInfoStandard || !fileInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  stdfs::path p;
  struct stat st;
  if (!StatNamed(fileName, true, p, st)) return FALSE;
  auto* info = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation);
  info->dwFileAttributes = tqv::fs::AttributesOf(st);
  tqv::fs::GetFileTime(p.string(), &info->ftCreationTime, &info->ftLastAccessTime, &info->ftLastWriteTime);
  // Folders report size 0; a 5 GiB file (5368709120 bytes) splits into high 1 and low 1073741824.
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}
