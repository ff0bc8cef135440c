// qmtstart-driver: a configuration tool as QmtStart sees it. It makes a
// window, starts QmtStart with the window's handle and a start text, holds
// the DDE conversation its command line gives and prints what comes back.
//
//   qmtstart-driver [--program P] [--start-text T] [--no-start] STEP ...
//
// Steps, in order:
//   wait-start            wait for WM_QMT_STARTED or WM_QMT_START_FAILED
//   init[:APP:TOPIC]      broadcast WM_DDE_INITIATE ("WRAPPER", "QMT")
//   req:ITEM              post WM_DDE_REQUEST and wait for its answer (60 s)
//   post:ITEM             post WM_DDE_REQUEST, do not wait
//   other:ITEM            post it from a second window (not the caller)
//   answers:N             wait until N more answers came
//   sleep:MS              serve messages for MS milliseconds
//   wait-window:TITLE     wait for a top-level window with the title
//   close:TITLE           wait for it, then post WM_CLOSE to it
//   second[:TEXT]         start QmtStart again with this window and TEXT
//                         (default: the start text) and wait for its end
//   end                   wait for QmtStart's end
// Lines on stdout:
//   window <n> | started | cannot start
//   WM_QMT_STARTED <w> <l> | WM_QMT_START_FAILED <w> <l> | WM_USER+<k> <w> <l>
//   ACK <application> <topic>      (acknowledged initiate, sent or posted)
//   ACK 0 0                        (the bare acknowledgement of QMTTerminate)
//   DATA <item> A|C <ms>           plain / empty list answer, ms after the request
//   DATA <item> B <count> <names separated by |> <ms>
//   DATA <item> bad <what>         a block whose layout is wrong
//   no answer | window "<title>" | second exit <code> | exit <code> | timeout
// Names print bytes outside 0x20..0x7E as \xHH.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/process/number_argument.h"
#include "platform/process/process.h"
#include "platform/process/usage.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"

namespace {

constexpr UINT kStarted = WM_USER + 600;
constexpr UINT kStartFailed = WM_USER + 601;

HWND g_window = nullptr;
HWND g_other = nullptr;
HWND g_server = nullptr;
int g_answers = 0;
bool g_startNews = false;
std::chrono::steady_clock::time_point g_requestTime = std::chrono::steady_clock::now();
std::optional<tqv::process::Process> g_qmtStart;
bool g_ended = false;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string AtomName(ATOM atom) {
  char name[600] = {};
  UINT n = GlobalGetAtomNameA(atom, name, sizeof name);
  return std::string(name, n);
}

long Elapsed() {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_requestTime).count());
}

std::string Decode(const std::string& item, WORD flags, short format, const std::string& value) {
  const std::string head = "DATA " + item + " ";
  if (flags != 0x3000 || format != 1) return head + "bad header";
  if (value.size() == 2 && value[0] == '\x01' && value[1] == '\0') return head + "A " + std::to_string(Elapsed());
  if (value.size() == 2 && value[0] == '\0' && value[1] == '\0') return head + "C " + std::to_string(Elapsed());
  if (value.size() < 133 || static_cast<unsigned char>(value[0]) != 0xF0) return head + "bad form";
  std::uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= static_cast<std::uint32_t>(static_cast<unsigned char>(value[1 + i])) << (8 * i);
  if (value.size() != 133 + 128 * static_cast<std::size_t>(count)) return head + "bad size " + std::to_string(value.size() + 4);
  for (std::size_t i = 5; i < 133; ++i)
    if (value[i]) return head + "bad zero bytes";
  std::string names;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::string slot = value.substr(133 + 128 * k, 128);
    std::size_t zero = slot.find('\0');
    if (zero == std::string::npos) return head + "bad slot " + std::to_string(k);
    for (std::size_t i = zero; i < slot.size(); ++i)
      if (slot[i]) return head + "bad slot fill " + std::to_string(k);
    if (k) names += "|";
    names += Printable(slot.substr(0, zero));
  }
  return head + "B " + std::to_string(count) + " " + names + " " + std::to_string(Elapsed());
}

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_ACK) {
    UINT_PTR lo = 0, hi = 0;
    if (lParam == 0) {
      Say("ACK 0 0");
    } else {
      UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
      FreeDDElParam(WM_DDE_ACK, lParam);
      g_server = reinterpret_cast<HWND>(wParam);
      Say("ACK " + AtomName(static_cast<ATOM>(lo)) + " " + AtomName(static_cast<ATOM>(hi)));
      // The conversation's names are the client's to delete.
      GlobalDeleteAtom(static_cast<ATOM>(lo));
      GlobalDeleteAtom(static_cast<ATOM>(hi));
    }
    ++g_answers;
    return 0;
  }
  if (msg == WM_DDE_DATA) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_DATA, lParam);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(lo);
    WORD flags = 0;
    short format = 0;
    std::string value;
    const std::string item = AtomName(static_cast<ATOM>(hi));
    if (tqv::dde::ReadDataBlock(block, &flags, &format, &value))
      Say(Decode(item, flags, format, value));
    else
      Say("DATA " + item + " bad block");
    GlobalFree(block);
    GlobalDeleteAtom(static_cast<ATOM>(hi));
    ++g_answers;
    return 0;
  }
  if (msg == kStarted || msg == kStartFailed) g_startNews = true;
  if (msg >= WM_USER && hwnd == g_window) {
    std::string name = msg == kStarted        ? "WM_QMT_STARTED"
                       : msg == kStartFailed ? "WM_QMT_START_FAILED"
                                             : "WM_USER+" + std::to_string(msg - WM_USER);
    Say(name + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CheckEnd() {
  if (g_qmtStart && !g_ended && g_qmtStart->Wait(0)) {
    // What the starter posted before it ended may still be on its way: a
    // round trip to the session, which handles an ended client's frames
    // first, brings it into the queue, and it is served before the end.
    tqv::session::QueryWindow(g_window, nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    g_ended = true;
    Say("exit " + std::to_string(g_qmtStart->ExitCode()));
  }
}

// Serves messages until done() or the time is up; false on time-out.
template <typename Done>
bool Serve(DWORD timeoutMs, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    CheckEnd();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void PostRequest(HWND from, const std::string& item) {
  ATOM atom = GlobalAddAtomA(item.c_str());
  g_requestTime = std::chrono::steady_clock::now();
  PostMessageA(g_server, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(from), (static_cast<LPARAM>(atom) << 16) | 1);
}

std::string Number(HWND hwnd) { return std::to_string(HwndNumber(hwnd)); }

// The number of a step ("answers:N", "sleep:MS") and the values it may take.
std::optional<long long> StepNumber(const std::string& step, const std::string& arg, long long high) {
  return tqv::process::NumberArgument("qmtstart-driver", "step '" + step + "'", arg, 0, high);
}
constexpr long long kMostAnswers = 1000000000;
constexpr long long kMostMs = INT32_MAX;

// Whether every step's number is a whole number in its bounds, checked
// before anything starts; the first that is not is refused on standard error.
bool StepNumbersInBounds(int first, int argc, char** argv) {
  for (int i = first; i < argc; ++i) {
    const std::string step = argv[i];
    const std::size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : step.substr(colon + 1);
    if ((verb == "answers" && !StepNumber(step, arg, kMostAnswers)) || (verb == "sleep" && !StepNumber(step, arg, kMostMs)))
      return false;
  }
  return true;
}

}  // namespace

constexpr char kUsage[] =
    "usage: qmtstart-driver [--program P] [--start-text T] [--no-start] STEP ...\n"
    "Plays the configuration tool: starts QmtStart (P, default the one beside this program) with its\n"
    "window and the start text T, then runs the steps, printing what comes back. Steps:\n"
    "  wait-start  init[:APP:TOPIC]  req:ITEM  post:ITEM  other:ITEM  answers:N  sleep:MS\n"
    "  wait-window:TITLE  close:TITLE  second[:TEXT]  end\n";

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string program = (std::filesystem::path(argv[0]).parent_path() / "QmtStart").string();
  std::string startText = "C:\\Projects\\Demo";
  bool start = true;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--start-text" && i + 1 < argc) startText = argv[++i];
    else if (a == "--no-start") start = false;
    else break;
  }
  if (!StepNumbersInBounds(i, argc, argv)) return 2;
  WNDCLASSA wc;
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = "QmtStartDriver";
  RegisterClassA(&wc);
  g_window = CreateWindowExA(0, "QmtStartDriver", "KRT 731", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  g_other = CreateWindowExA(0, "QmtStartDriver", "KRT 731 other", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  Say("window " + Number(g_window));
  if (start) {
    tqv::process::StartInfo info;
    info.program = program;
    info.args = {Number(g_window), startText};
    g_qmtStart = tqv::process::Process::Start(info);
    Say(g_qmtStart ? "started" : "cannot start");
  }
  for (; i < argc; ++i) {
    const std::string step = argv[i];
    const std::size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : step.substr(colon + 1);
    if (verb == "wait-start") {
      if (!Serve(30000, [] { return g_startNews || g_ended; })) Say("timeout");
    } else if (verb == "init") {
      std::string app = "WRAPPER", topic = "QMT";
      if (!arg.empty()) {
        std::size_t c = arg.find(':');
        app = arg.substr(0, c);
        topic = c == std::string::npos ? std::string() : arg.substr(c + 1);
      }
      ATOM a = app.empty() ? 0 : GlobalAddAtomA(app.c_str());
      ATOM t = topic.empty() ? 0 : GlobalAddAtomA(topic.c_str());
      SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(g_window),
                   static_cast<LPARAM>(a) | (static_cast<LPARAM>(t) << 16));
      Serve(300, [] { return false; });
      // Atoms keep their first spelling while referenced: let them go.
      if (a) GlobalDeleteAtom(a);
      if (t) GlobalDeleteAtom(t);
    } else if (verb == "req") {
      int before = g_answers;
      PostRequest(g_window, arg);
      if (!Serve(60000, [&] { return g_answers > before; })) Say("no answer");
    } else if (verb == "post") {
      PostRequest(g_window, arg);
    } else if (verb == "other") {
      PostRequest(g_other, arg);
    } else if (verb == "answers") {
      const int target = g_answers + static_cast<int>(*StepNumber(step, arg, kMostAnswers));
      if (!Serve(60000, [&] { return g_answers >= target; })) Say("no answer");
    } else if (verb == "sleep") {
      Serve(static_cast<DWORD>(*StepNumber(step, arg, kMostMs)), [] { return false; });
    } else if (verb == "wait-window" || verb == "close") {
      HWND found = nullptr;
      if (!Serve(30000, [&] { return (found = FindWindowA(nullptr, arg.c_str())) != nullptr; })) {
        Say("timeout");
        continue;
      }
      Say("window \"" + Printable(arg) + "\"");
      if (verb == "close") PostMessageA(found, WM_CLOSE, 0, 0);
    } else if (verb == "second") {
      tqv::process::StartInfo info;
      info.program = program;
      info.args = {Number(g_window), colon == std::string::npos ? startText : arg};
      auto second = tqv::process::Process::Start(info);
      if (!second) {
        Say("cannot start");
        continue;
      }
      Serve(30000, [&] { return second->Wait(0); });
      Say("second exit " + std::to_string(second->ExitCode()));
    } else if (verb == "end") {
      if (!Serve(60000, [] { return g_ended || !g_qmtStart; })) Say("timeout");
    } else {
      Say("unknown step " + step);
    }
  }
  if (g_qmtStart && !g_ended) {
    g_qmtStart->Terminate(99);
    g_qmtStart->Wait(5000);
  }
  return 0;
}
