// Values a DDE server delivers to an advising client in another process,
// against plain messages posted to that client's window in the same run.
// The server, the client and the session's broker run on one processor (the
// first the run may use, bench/support/one_processor.h), so that the ratio
// weighs the round trips through the broker each side makes, not how long
// idle processors take to wake for them.
//
// The server side is the DDE server toolkit with a protocol that, once its
// point is advised, delivers values with DbNewValueFromDevice (kBatch per
// protocol tick, as a protocol delivers its replies); the client (this
// program again, "--client") counts the WM_DDE_DATA messages, then asks the
// server to post the same number of plain messages and counts those.
// Prints values_per_s, posted_per_s and their ratio (posted / values: how
// many times slower a value is than a plain posted message).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/one_processor.h"
#include "outside/ddeserverkit/ddekit.h"
#include "platform/dde/dde.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kValues = 20000;
constexpr int kBatch = 500;
constexpr UINT kStartPosting = WM_USER + 1;
constexpr UINT kPlain = WM_USER + 2;

// --- server -----------------------------------------------------------------

class BenchServer : public ddekit::ProtServer {
 public:
  ddekit::Kit kit{*this};
  ddekit::HDB point = 0;
  bool active = false;
  int sent = 0;

  std::string ProtGetDriverName() override { return "DDEBENCH"; }
  BOOL ProtInit() override {
    SetTimer(kit.MainWindow(), 1, 10, nullptr);
    return 1;
  }
  DWORD ProtGetValidDataTimeout() override { return 10000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {
    for (int i = 0; active && i < kBatch && sent < kValues; ++i) {
      ddekit::PTVALUE v{};
      v.integer = ++sent;
      kit.DbNewValueFromDevice(point, v);
    }
  }
  LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kStartPosting) {
      HWND client = reinterpret_cast<HWND>(wParam);
      for (int i = 1; i <= kValues; ++i) PostMessageA(client, kPlain, i, 0);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ddekit::HLOGDEV ProtAllocateLogicalDevice(const char*, ddekit::IDLD) override { return this; }
  BOOL ProtFreeLogicalDevice(ddekit::HLOGDEV) override { return 1; }
  ddekit::HPROT ProtCreatePoint(ddekit::HLOGDEV, ddekit::HDB hDb, const char*, int* ptType) override {
    point = hDb;
    *ptType = ddekit::PT_INTEGER;
    return this;
  }
  BOOL ProtActivatePoint(ddekit::HLOGDEV, ddekit::HPROT) override { return active = true; }
  BOOL ProtNewValueForDevice(ddekit::HLOGDEV, ddekit::HPROT, ddekit::PTVALUE) override { return 0; }
  BOOL ProtDeactivatePoint(ddekit::HLOGDEV, ddekit::HPROT) override {
    active = false;
    return 1;
  }
  BOOL ProtDeletePoint(ddekit::HLOGDEV, ddekit::HPROT) override { return 1; }
  BOOL ProtExecute(ddekit::HLOGDEV, const char*) override {
    PostMessageA(kit.MainWindow(), WM_CLOSE, 0, 0);
    return 1;
  }
};

// --- client -----------------------------------------------------------------

HWND g_server = nullptr;
int g_values = 0;
int g_plain = 0;
Clock::time_point g_firstValue, g_lastValue, g_firstPlain, g_lastPlain;

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_ACK) {
    tqv::dde::TakeAck(&g_server, wParam, lParam);
    return 0;
  }
  if (msg == WM_DDE_DATA) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_DATA, lParam);
    if (lo) GlobalFree(reinterpret_cast<HGLOBAL>(lo));
    GlobalDeleteAtom(static_cast<ATOM>(hi));
    if (g_values++ == 0) g_firstValue = Clock::now();
    g_lastValue = Clock::now();
    return 0;
  }
  if (msg == kPlain) {
    if (g_plain++ == 0) g_firstPlain = Clock::now();
    g_lastPlain = Clock::now();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

template <typename Done>
bool Serve(int ms, Done done) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (done()) break;
    if (Clock::now() > until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

int RunClient() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "DdeBenchClient";
  RegisterClassA(&wc);
  HWND self = CreateWindowExA(0, "DdeBenchClient", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 200 && !g_server; ++i) {
    ATOM a = GlobalAddAtomA("DDEBENCH"), t = GlobalAddAtomA("T");
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(self), a | (static_cast<LPARAM>(t) << 16));
    GlobalDeleteAtom(a);
    GlobalDeleteAtom(t);
    if (!g_server) Serve(50, [] { return false; });
  }
  if (!g_server) return 1;
  DDEADVISE options{};
  options.cfFormat = 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof options);
  std::memcpy(GlobalLock(h), &options, sizeof options);
  GlobalUnlock(h);
  PostMessageA(g_server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(self),
               PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(h), GlobalAddAtomA("V")));
  GlobalFree(h);
  if (!Serve(120000, [] { return g_values >= kValues; })) return 1;
  HWND main = FindWindowA("DDEBENCH", nullptr);
  PostMessageA(main, kStartPosting, reinterpret_cast<WPARAM>(self), 0);
  if (!Serve(120000, [] { return g_plain >= kValues; })) return 1;
  double valueS = std::chrono::duration<double>(g_lastValue - g_firstValue).count();
  double plainS = std::chrono::duration<double>(g_lastPlain - g_firstPlain).count();
  double values = (kValues - 1) / valueS, plain = (kValues - 1) / plainS;
  std::printf("values_per_s %.0f\nposted_per_s %.0f\nratio %.2f\n", values, plain, plain / values);
  std::fflush(stdout);
  const char exitText[] = "EXIT";
  HGLOBAL cmd = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof exitText);
  std::memcpy(GlobalLock(cmd), exitText, sizeof exitText);
  GlobalUnlock(cmd);
  PostMessageA(g_server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(cmd));
  Serve(500, [] { return false; });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--client") == 0) return RunClient();
  tqv::bench::OnOneProcessor pinned(tqv::bench::FirstProcessor(), {getpid()});
  tqv::bench::BenchMachine machine;
  std::printf("%d values to an advising client in another process, %d per tick of 10 ms\n", kValues, kBatch);
  std::fflush(stdout);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<char*> args{self.data(), const_cast<char*>("--client"), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 1;
  BenchServer server;
  server.kit.Start();
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
