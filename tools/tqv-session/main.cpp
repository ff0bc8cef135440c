// tqv-session: the desktop session from the command line.
//   tqv-session [--machine DIR] list [--all]
//   tqv-session [--machine DIR] find [--class NAME] [--title TEXT]
//   tqv-session [--machine DIR] send HWND MSG [WPARAM [LPARAM]] [--timeout MS]
//   tqv-session [--machine DIR] send HWND WM_GETTEXT | WM_SETTEXT TEXT
//   tqv-session [--machine DIR] post HWND MSG [WPARAM [LPARAM]]
//   tqv-session [--machine DIR] atom add|find NAME | atom name|delete NUMBER
//   tqv-session [--machine DIR] ui VERB ...   (ui_command.h)
// MSG is a number (decimal or 0x hex) or a name such as WM_CLOSE, WM_COMMAND
// or WM_USER+500. Exit code 0 on success, 1 on failure, 2 on bad usage.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/number_argument.h"
#include "platform/session/atoms.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "tools/tqv-session/ui_command.h"

namespace {

int Usage(std::FILE* out = stderr, int code = 2) {
  std::fprintf(out,
               "usage: tqv-session [--machine DIR] list [--all]\n"
               "       tqv-session [--machine DIR] find [--class NAME] [--title TEXT]\n"
               "       tqv-session [--machine DIR] send HWND MSG [WPARAM [LPARAM]] [--timeout MS]\n"
               "       tqv-session [--machine DIR] send HWND WM_GETTEXT | WM_SETTEXT TEXT\n"
               "       tqv-session [--machine DIR] post HWND MSG [WPARAM [LPARAM]]\n"
               "       tqv-session [--machine DIR] atom add|find NAME\n"
               "       tqv-session [--machine DIR] atom name|delete NUMBER\n"
               "       tqv-session [--machine DIR] ui VERB ... (tqv-session ui --help)\n");
  return code;
}

// A decimal or 0x number, or one with a '-' as its two's complement; a
// number beyond 64 bits, or a second sign, is none (strtoull took the first
// as the largest number and the second as a negation).
std::optional<std::uint64_t> Number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  bool negative = s[0] == '-';
  const char* digits = s.c_str() + (negative ? 1 : 0);
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return std::nullopt;
  errno = 0;
  std::uint64_t v = std::strtoull(digits, &end, 0);
  if (errno == ERANGE || end == nullptr || *end != '\0') return std::nullopt;
  return negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)) : v;
}

struct Named {
  const char* name;
  UINT value;
};
constexpr Named kMessages[] = {
    {"WM_NULL", WM_NULL},       {"WM_CLOSE", WM_CLOSE},     {"WM_QUIT", WM_QUIT},
    {"WM_COMMAND", WM_COMMAND}, {"WM_TIMER", WM_TIMER},     {"WM_DESTROY", WM_DESTROY},
    {"WM_SETTEXT", WM_SETTEXT}, {"WM_GETTEXT", WM_GETTEXT}, {"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {"WM_USER", WM_USER},       {"WM_APP", WM_APP},         {"WM_ACTIVATEAPP", WM_ACTIVATEAPP},
};

std::optional<UINT> Message(const std::string& s) {
  if (auto n = Number(s)) return static_cast<UINT>(*n);
  std::string name = s;
  UINT offset = 0;
  auto plus = s.find('+');
  if (plus != std::string::npos) {
    auto n = Number(s.substr(plus + 1));
    if (!n) return std::nullopt;
    offset = static_cast<UINT>(*n);
    name = s.substr(0, plus);
  }
  for (const Named& m : kMessages)
    if (tqv::text::EqualsNoCase(name, m.name)) return m.value + offset;
  return std::nullopt;
}

int List(bool all) {
  for (const auto& w : tqv::session::ListWindows(!all)) {
    std::printf("%llu pid=%u tid=%u class=\"%s\" title=\"%s\"%s%s\n",
                static_cast<unsigned long long>(HwndNumber(w.hwnd)), w.processId, w.threadId,
                w.className.c_str(), w.title.c_str(), w.visible ? " visible" : "",
                w.foreground ? " foreground" : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout, 0);
  if (args.size() >= 2 && args[0] == "--machine") {
    // An empty folder (a script's unset variable) would be the default machine.
    if (args[1].empty()) {
      std::fprintf(stderr, "tqv-session: --machine needs a folder\n");
      return Usage();
    }
    setenv("TQV_MACHINE", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  // The automation across processes has its own verbs and exit codes.
  if (args[0] == "ui") return tqv::session_tool::RunUiCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  const std::string cmd = args[0];
  if (!tqv::session::Connect()) {
    std::fprintf(stderr, "tqv-session: the session cannot be reached\n");
    return 1;
  }
  if (cmd == "list") {
    return List(args.size() > 1 && args[1] == "--all");
  }
  if (cmd == "find") {
    std::optional<std::string> cls, title;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      if (args[i] == "--class") cls = args[i + 1];
      else if (args[i] == "--title") title = args[i + 1];
      else return Usage();
    }
    if (args.size() % 2 == 0) return Usage();
    HWND h = FindWindowA(cls ? cls->c_str() : nullptr, title ? title->c_str() : nullptr);
    if (h == nullptr) {
      std::fprintf(stderr, "tqv-session: no such window\n");
      return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(HwndNumber(h)));
    return 0;
  }
  if (cmd == "send" || cmd == "post") {
    std::optional<UINT> timeout;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--timeout" && i + 1 < args.size()) {
        const auto t = tqv::process::NumberArgument("tqv-session", "--timeout", args[++i], 0, UINT32_MAX);
        if (!t) return 2;
        timeout = static_cast<UINT>(*t);
      } else {
        rest.push_back(args[i]);
      }
    }
    if (rest.size() < 2 || rest.size() > 4) return Usage();
    auto h = Number(rest[0]);
    auto msg = Message(rest[1]);
    if (!h || !msg) return Usage();
    HWND hwnd = HwndFromNumber(*h);
    // Messages whose lParam points at data: the text is given or printed.
    if (*msg == WM_SETTEXT || *msg == WM_GETTEXT) {
      if (cmd != "send") return Usage();
      std::string text = rest.size() > 2 ? rest[2] : "";
      std::vector<char> buffer(1024, '\0');
      LPARAM lp = *msg == WM_SETTEXT ? reinterpret_cast<LPARAM>(text.c_str()) : reinterpret_cast<LPARAM>(buffer.data());
      WPARAM wp = *msg == WM_SETTEXT ? 0 : buffer.size();
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutA(hwnd, *msg, wp, lp, SMTO_NORMAL, timeout.value_or(INFINITE), &result)) {
        std::fprintf(stderr, "tqv-session: cannot send (error %u)\n", GetLastError());
        return 1;
      }
      if (*msg == WM_GETTEXT) std::printf("%s\n", buffer.data());
      else std::printf("%lld\n", static_cast<long long>(static_cast<LRESULT>(result)));
      return 0;
    }
    if (*msg == WM_COPYDATA || *msg == 0xC000) return Usage();
    auto wp = rest.size() > 2 ? Number(rest[2]) : std::optional<std::uint64_t>(0);
    auto lp = rest.size() > 3 ? Number(rest[3]) : std::optional<std::uint64_t>(0);
    if (!wp || !lp) return Usage();
    if (cmd == "post") {
      if (!PostMessageA(hwnd, *msg, static_cast<WPARAM>(*wp), static_cast<LPARAM>(*lp))) {
        std::fprintf(stderr, "tqv-session: cannot post (error %u)\n", GetLastError());
        return 1;
      }
      return 0;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, *msg, static_cast<WPARAM>(*wp), static_cast<LPARAM>(*lp), SMTO_NORMAL,
                             timeout.value_or(INFINITE), &result)) {
      std::fprintf(stderr, "tqv-session: cannot send (error %u)\n", GetLastError());
      return 1;
    }
    std::printf("%lld\n", static_cast<long long>(static_cast<LRESULT>(result)));
    return 0;
  }
  if (cmd == "atom" && args.size() == 3) {
    const std::string& what = args[1];
    if (what == "add" || what == "find") {
      ATOM a = what == "add" ? GlobalAddAtomA(args[2].c_str()) : GlobalFindAtomA(args[2].c_str());
      if (a == 0) {
        std::fprintf(stderr, "tqv-session: no such atom\n");
        return 1;
      }
      std::printf("%u\n", a);
      return 0;
    }
    auto n = Number(args[2]);
    if (!n || *n == 0 || *n > 0xFFFF) return Usage();
    if (what == "name") {
      char buf[256];
      if (GlobalGetAtomNameA(static_cast<ATOM>(*n), buf, sizeof buf) == 0) {
        std::fprintf(stderr, "tqv-session: no such atom\n");
        return 1;
      }
      std::printf("%s\n", buf);
      return 0;
    }
    if (what == "delete") return GlobalDeleteAtom(static_cast<ATOM>(*n)) == 0 ? 0 : 1;
  }
  return Usage();
}
