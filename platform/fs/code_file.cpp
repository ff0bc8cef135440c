#include "platform/fs/code_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/fs/native_files.h"

namespace tqv::fs {
namespace {

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why another user could change what stands at path (an entry of the
// canonical path, so no link), or "" when nobody but its owner can.
std::string WhyOthersMayChange(const std::string& path, bool folder) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return path + (folder ? " is not a folder" : " is not a regular file");
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return path + " belongs to another user (user id " + std::to_string(st.st_uid) + ")";
  const bool sticky = folder && (st.st_mode & S_ISVTX) != 0;
  if (!sticky && (st.st_mode & S_IWOTH) != 0)
    return path + " may be written by other users (mode " + ModeText(st.st_mode) + ")";
  if (!sticky && (st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid())
    return path + " may be written by the users of group " + std::to_string(st.st_gid) + " (mode " +
           ModeText(st.st_mode) + ")";
  return "";
}

}  // namespace

CodeFile CheckCodeFile(const std::string& nativePath) {
  CodeFile out;
  std::optional<std::string> canonical = CanonicalPath(nativePath);
  if (!canonical) {
    out.missing = errno == ENOENT || errno == ENOTDIR;
    out.refusal = nativePath + ": " + std::strerror(errno);
    return out;
  }
  out.refusal = WhyOthersMayChange(*canonical, false);
  for (std::string folder = NativeParentOf(*canonical); out.refusal.empty(); folder = NativeParentOf(folder)) {
    out.refusal = WhyOthersMayChange(folder, true);
    if (folder == "/" || folder.empty()) break;
  }
  if (out.refusal.empty()) out.path = std::move(*canonical);
  return out;
}

}  // namespace tqv::fs
