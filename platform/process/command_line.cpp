// Command lines split as Windows programs split them, and WinExec.
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"

namespace tqv::process {

std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n && blank(s[i])) ++i;
  if (i == n) return out;
  // The program: up to the closing quote or the first blank.
  std::string program;
  if (s[i] == '"') {
    ++i;
    while (i < n && s[i] != '"') program += s[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !blank(s[i])) program += s[i++];
  }
  out.push_back(std::move(program));
  for (;;) {
    while (i < n && blank(s[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = s[i];
      if (blank(c) && !quoted) break;
      if (c == '\\') {
        size_t k = 0;
        while (i < n && s[i] == '\\') {
          ++k;
          ++i;
        }
        if (i < n && s[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace tqv::process

UINT WinExec(const char* commandLine, UINT showCommand) {
  constexpr UINT kBadFormat = 11;
  if (!commandLine) return kBadFormat;
  auto argv = tqv::process::SplitCommandLine(commandLine);
  if (argv.empty() || argv[0].empty()) return ERROR_FILE_NOT_FOUND;
  tqv::process::StartInfo info;
  info.program = argv[0];
  info.argv0 = argv[0];
  info.args.assign(argv.begin() + 1, argv.end());
  info.showCommand = static_cast<int>(showCommand);
  auto p = tqv::process::Process::Start(info);
  if (p) return 33;  // the process keeps running when the handle goes
  DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return err;
  if (err == ERROR_NOT_ENOUGH_MEMORY) return 0;
  return kBadFormat;
}
