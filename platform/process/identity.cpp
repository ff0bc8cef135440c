// This process, this computer and this user.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"

namespace tqv::process {

std::string ComputerName() {
  std::string name;
  if (const char* env = std::getenv("TQV_COMPUTERNAME"); env && *env) {
    name = env;
  } else {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) name = host;
    name = name.substr(0, name.find('.'));
  }
  if (name.empty()) name = "LOCALHOST";
  return text::UpperAnsi(name);
}

bool IsThisComputer(std::string_view name) {
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
  return name.empty() || text::EqualsNoCase(name, ComputerName());
}

std::string UserName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return std::to_string(::geteuid());
}

}  // namespace tqv::process

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

namespace {

// A name into the caller's buffer of *size bytes. Too small: the size it
// needs, the terminator counted, and shortError. Done: the size written,
// the terminator counted only when countTerminator.
BOOL CopyName(const std::string& name, char* buffer, DWORD* size, DWORD shortError, bool countTerminator) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(shortError);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(countTerminator ? name.size() + 1 : name.size());
  return TRUE;
}

}  // namespace

BOOL GetComputerNameA(char* buffer, DWORD* size) {
  return CopyName(tqv::process::ComputerName(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetUserNameA(char* buffer, DWORD* size) {
  return CopyName(tqv::process::UserName(), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}
