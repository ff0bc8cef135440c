// Short path names. Linux names have no 8.3 alternates; the short form of an
// existing file is its one canonical full path: symbolic links resolved and
// every component spelt as it is on disk, in Windows form when it lies on a
// mapped drive. Two spellings of one file (other letter case, a folder
// reached through a link) therefore give the same short path.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"

DWORD GetShortPathNameA(const char* longPath, char* shortPath, DWORD size) {
  if (!longPath || !*longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto native = tqv::fs::ToNative(longPath);
  if (!native) return 0;
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(*native, ec);
  if (ec) {
    tqv::fs::SetErrnoError(ec.value(), *native);
    return 0;
  }
  std::string out = tqv::fs::ToWindows(canonical);
  // "X.exe" naming the program "X" keeps its extension, as the process
  // functions give the program's path.
  const std::string extension = tqv::fs::ExtensionOf(longPath);
  if (tqv::fs::ExtensionOf(out).empty() && tqv::text::EqualsNoCase(extension, ".exe")) out += extension;
  if (!shortPath || out.size() + 1 > size) return static_cast<DWORD>(out.size() + 1);
  out.copy(shortPath, out.size());
  shortPath[out.size()] = '\0';
  return static_cast<DWORD>(out.size());
}
