#include "platform/fs/path.h"

#include <sys/stat.h>
#include <dirent.h>

#include <filesystem>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"

namespace stdfs = std::filesystem;

namespace tqv::fs {
namespace {

bool Exists(const stdfs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Finds an entry of dir whose name equals name without regard to case.
std::optional<std::string> FindNoCase(const stdfs::path& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (text::EqualsNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::vector<std::string> Components(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || IsSeparator(s[i])) {
      if (i > start) out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string ParentOf(std::string_view path) {
  size_t p = LastSeparator(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string FileNameOf(std::string_view path) {
  size_t p = LastSeparator(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string Join(std::string_view left, std::string_view right) {
  std::string out(left);
  if (!out.empty() && !IsSeparator(out.back())) out += '\\';
  out += right;
  return out;
}

// The mapped drive whose folder holds p (a lexically normal absolute path).
std::optional<stdfs::path> DriveHolding(const stdfs::path& p) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto root = machine::DriveRoot(letter);
    if (!root) continue;
    auto rel = p.lexically_relative(stdfs::path(*root));
    if (!rel.empty() && *rel.begin() != "..") return root;
  }
  return std::nullopt;
}

std::optional<std::string> ToNative(std::string_view path) {
  // The path is resolved from base; on a drive (a drive letter, a path from
  // the root "\", or a relative path from a current folder on a drive) ".."
  // at the drive's root stays there, as on Windows, so that no path leaves
  // the drive's folder. Native paths ("/...") and relative paths from a
  // current folder outside the drives resolve as they are.
  stdfs::path base;
  bool onDrive = false;
  bool relative = false;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    auto root = machine::DriveRoot(path[0]);
    if (!root) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    base = *root;
    onDrive = true;
    rest = path.substr(2);
  } else if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    SetLastError(ERROR_BAD_NETPATH);
    return std::nullopt;
  } else if (!path.empty() && path[0] == '/') {
    base = "/";
  } else if (!path.empty() && path[0] == '\\') {
    auto root = machine::DriveRoot('C');
    if (!root) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    base = *root;
    onDrive = true;
  } else {
    std::error_code ec;
    base = stdfs::current_path(ec);
    relative = true;
  }

  std::vector<std::string> parts = Components(rest);
  stdfs::path out = base;
  std::size_t depth = 0;  // components below base that ".." may take back
  if (relative) {
    if (auto root = DriveHolding(base.lexically_normal())) {
      // A current folder on a drive: its components count from the root.
      for (const auto& part : base.lexically_normal().lexically_relative(*root))
        if (!part.empty() && part != ".") ++depth;
      onDrive = true;
    }
  }
  bool lookup = true;  // once a component is missing, later ones cannot exist
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (onDrive) {
        if (depth == 0) continue;  // at the drive's root
        --depth;
      }
      if (out.has_relative_path()) out = out.parent_path();
      continue;
    }
    stdfs::path candidate = out / part;
    if (lookup && !Exists(candidate)) {
      if (auto real = FindNoCase(out, part)) {
        candidate = out / *real;
      } else {
        bool last = i + 1 == parts.size();
        std::string ext = ExtensionOf(part);
        if (last && text::EqualsNoCase(ext, ".exe")) {
          std::string stem = part.substr(0, part.size() - 4);
          if (Exists(out / stem)) {
            candidate = out / stem;
          } else if (auto realStem = FindNoCase(out, stem)) {
            candidate = out / *realStem;
          }
        }
        if (!Exists(candidate)) lookup = false;
      }
    }
    out = candidate;
    ++depth;
  }
  return out.string();
}

std::string ToWindows(const std::string& native) {
  stdfs::path n = stdfs::path(native).lexically_normal();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto root = machine::DriveRoot(letter);
    if (!root) continue;
    auto rel = n.lexically_relative(stdfs::path(*root));
    if (rel.empty() || *rel.begin() == "..") continue;
    std::string out(1, letter);
    out += ":";
    if (rel == ".") return out + "\\";
    for (const auto& part : rel) {
      out += '\\';
      out += part.string();
    }
    return out;
  }
  return n.string();
}

}  // namespace tqv::fs
