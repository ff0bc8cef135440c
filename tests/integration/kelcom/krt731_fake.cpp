// A fake configuration tool for the tests of Kelcom: a window titled
// "KRT 731" that starts a program with its window handle, records every
// message it gets and answers on a script.
//
//   krt731-fake <script> <program> [<argument> ...]
//
// "{hwnd}" in an argument becomes the window's handle (decimal); the program
// "-" starts nothing. Lines on stdout:
//   window <n>                     the fake's window
//   started | cannot start         the program's start
//   <message> <wParam> <lParam>    every message from WM_USER on (KM_* by name)
//   exit <code> | timeout          the program's end (then the fake ends)
// The script is a comma-separated list of rules "<message>=<action>[+...]";
// each rule fires once, at the first arrival of its message (KM_HELLO,
// KM_READY, KM_MONITOR_DATA, KM_CYCLE_RESULT, KM_DONE); "<message>#n" fires
// at its n-th arrival, "<message>*n" at each of its first n. Actions go to the
// window that KM_HELLO named: start (KM_START), list (KM_MONITOR_LIST 0),
// cycle (KM_MONITOR_CYCLE), stop (KM_STOP), timer (WM_TIMER 1529), and
// await:<file> (wait until the file exists, at most 60 s). An empty script
// or "-" does nothing. A rule without "=", or an n that is no whole number
// from 1, ends the fake with exit 2 before it starts anything.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/number_argument.h"
#include "platform/process/process.h"
#include "platform/process/usage.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"

namespace {

constexpr UINT KM_DONE = WM_USER + 500;
constexpr UINT KM_HELLO = WM_USER + 501;
constexpr UINT KM_START = WM_USER + 503;
constexpr UINT KM_MONITOR_CYCLE = WM_USER + 504;
constexpr UINT kGuardTimer = WM_USER + 505;
constexpr UINT KM_STOP = WM_USER + 507;
constexpr UINT KM_READY = WM_USER + 508;
constexpr UINT KM_MONITOR_LIST = WM_USER + 510;
constexpr UINT KM_MONITOR_DATA = WM_USER + 511;
constexpr UINT KM_CYCLE_RESULT = WM_USER + 514;

struct Rule {
  std::string message;
  std::vector<std::string> actions;
  int from = 1;  // the arrivals it fires at: from..to
  int to = 1;
};

std::map<std::string, int> g_arrivals;

std::vector<Rule> g_rules;
HWND g_kelcom = nullptr;
bool g_done = false;

std::string NameOf(UINT msg) {
  switch (msg) {
    case KM_DONE: return "KM_DONE";
    case KM_HELLO: return "KM_HELLO";
    case KM_READY: return "KM_READY";
    case KM_MONITOR_DATA: return "KM_MONITOR_DATA";
    case KM_CYCLE_RESULT: return "KM_CYCLE_RESULT";
    default: return "WM_USER+" + std::to_string(msg - WM_USER);
  }
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t cut = text.find(sep, start);
    parts.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return parts;
}

void Act(const std::string& action) {
  if (action.rfind("await:", 0) == 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(action.substr(6)) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  if (action == "start") PostMessageA(g_kelcom, KM_START, 0, 0);
  if (action == "list") PostMessageA(g_kelcom, KM_MONITOR_LIST, 0, 0);
  if (action == "cycle") PostMessageA(g_kelcom, KM_MONITOR_CYCLE, 0, 0);
  if (action == "stop") PostMessageA(g_kelcom, KM_STOP, 0, 0);
  if (action == "timer") PostMessageA(g_kelcom, WM_TIMER, kGuardTimer, 0);
}

LRESULT ToolProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg < WM_USER || msg > WM_USER + 1000) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const std::string name = NameOf(msg);
  Say(name + " " + std::to_string(wParam) + " " + std::to_string(lParam));
  if (msg == KM_HELLO && wParam != 0) g_kelcom = reinterpret_cast<HWND>(wParam);
  if (msg == KM_DONE) g_done = true;
  const int arrival = ++g_arrivals[name];
  for (auto& rule : g_rules) {
    if (rule.message != name || arrival < rule.from || arrival > rule.to) continue;
    for (const auto& action : rule.actions) Act(action);
  }
  return 0;
}

}  // namespace

constexpr char kUsage[] =
    "usage: krt731-fake <script> <program> [<argument> ...]\n"
    "Plays the configuration tool KRT 731 for Kelcom: a window that starts the program (\"{hwnd}\" in an\n"
    "argument becomes its handle; \"-\" starts nothing), prints every message it gets from WM_USER on\n"
    "and answers by the script, a comma-separated list of rules \"<message>=<action>[+...]\".\n";

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string script = argv[1];
  if (script != "-" && !script.empty()) {
    // Every rule is taken whole or the fake ends before it starts anything.
    for (const auto& text : Split(script, ',')) {
      std::size_t eq = text.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "krt731-fake: rule '%s' is not <message>=<action>[+...]\n", text.c_str());
        return 2;
      }
      Rule rule{text.substr(0, eq), Split(text.substr(eq + 1), '+')};
      std::size_t mark = rule.message.find_first_of("#*");
      if (mark != std::string::npos) {
        const auto count =
            tqv::process::NumberArgument("krt731-fake", "rule '" + text + "'", rule.message.substr(mark + 1), 1, INT32_MAX);
        if (!count) return 2;
        const int n = static_cast<int>(*count);
        rule.from = rule.message[mark] == '#' ? n : 1;
        rule.to = n;
        rule.message.resize(mark);
      }
      g_rules.push_back(std::move(rule));
    }
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = ToolProc;
  wc.lpszClassName = "Krt731Fake";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "Krt731Fake", "KRT 731", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return 3;
  const std::string handle = std::to_string(HwndNumber(window));
  Say("window " + handle);

  std::optional<tqv::process::Process> child;
  if (std::string(argv[2]) != "-") {
    tqv::process::StartInfo info;
    info.program = argv[2];
    for (int i = 3; i < argc; ++i) {
      std::string a = argv[i];
      for (std::size_t p; (p = a.find("{hwnd}")) != std::string::npos;) a.replace(p, 6, handle);
      info.args.push_back(a);
    }
    child = tqv::process::Process::Start(info);
    Say(child ? "started" : "cannot start");
  }

  using Clock = std::chrono::steady_clock;
  const auto limit = Clock::now() + std::chrono::seconds(90);
  std::optional<Clock::time_point> ended;
  while (Clock::now() < limit) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (child && !ended && child->Wait(0)) ended = Clock::now();
    // Messages the program posted just before it ended may still be on their way.
    if (ended && (g_done || Clock::now() - *ended > std::chrono::milliseconds(1500))) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Say("exit " + std::to_string(child->ExitCode()));
      return 0;
    }
    if (!child && g_done) return 0;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  Say("timeout");
  if (child) child->Terminate(1);
  return 1;
}
