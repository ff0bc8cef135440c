// QMTInstalledModules and a cached QMTCheckFunctionblock through QmtStart
// (a worker thread, its apartment and its own client object per request;
// the client is the recording fake), with 1 and 8 requests in flight,
// against a plain cross-process DDE request answered with a block of the
// same size by a minimal server (this program started again with --peer).
// Prints requests per second and each rate as a multiple of the plain one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "Qmtclient/ClientRegistration.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/com/registration.h"
#include "platform/dde/dde.h"
#include "platform/process/process.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/testing/test_files.h"

namespace {

// ClientProc sets g_started when this message arrives. SetUpWorld passes QmtStart this window's
// handle number and waits up to 20 s for the message.
constexpr UINT kStarted = WM_USER + 600;
// The peer's window is located by this title, both to know the peer is up and to get its server
// window.
constexpr char kPeerTitle[] = "QmtStart bench DDE peer";
// The answer to QMTInstalledModules with three modules: 137 + 3 x 128 bytes.
constexpr std::size_t kAnswerValue = 137 - 4 + 3 * 128;

// Every DDE request is posted from this window, and all acks and data come back to it.
HWND g_window = nullptr;
HWND g_server = nullptr;
// This is the running count of data messages received; Round measures progress against it.
int g_answers = 0;
bool g_started = false;

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kStarted) {
    g_started = true;
    return 0;
  }
  // An ack with a zero lParam is ignored. Any other ack makes its sender the server that Initiate
  // returns, and its packed lParam is freed here.
  if (msg == WM_DDE_ACK && lParam != 0) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_ACK, lParam);
    g_server = reinterpret_cast<HWND>(wParam);
    return 0;
  }
  // Each answer's block and item atom are released and the answer counted; the contents are not
  // examined, so any data message counts as an answer.
  if (msg == WM_DDE_DATA) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_DATA, lParam);
    GlobalFree(reinterpret_cast<HGLOBAL>(lo));
    GlobalDeleteAtom(static_cast<ATOM>(hi));
    ++g_answers;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The minimal DDE server: every request is answered with a posted block of
// the answer's size.
LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The peer accepts any initiate, echoing back the application and topic atoms taken from
  // lParam's low and high words.
  if (msg == WM_DDE_INITIATE) {
    SendMessageA(reinterpret_cast<HWND>(wParam), WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd),
                 PackDDElParam(WM_DDE_ACK, lParam & 0xFFFF, (lParam >> 16) & 0xFFFF));
    return 0;
  }
  if (msg == WM_DDE_REQUEST) {
    // The item atom is in the high word. Its name is copied before the atom is deleted, so the
    // answer can carry a fresh atom with the same name.
    ATOM item = static_cast<ATOM>((lParam >> 16) & 0xFFFF);
    char text[600] = {};
    GlobalGetAtomNameA(item, text, sizeof text);
    GlobalDeleteAtom(item);
    std::string value(kAnswerValue, '\0');
    value[0] = static_cast<char>(0xF0);
    HGLOBAL block = tqv::dde::MakeDataBlock(0x3000, 1, value.data(), value.size());
    PostMessageA(reinterpret_cast<HWND>(wParam), WM_DDE_DATA, reinterpret_cast<WPARAM>(hwnd),
                 PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), GlobalAddAtomA(text)));
    GlobalFree(block);
    return 0;
  }
  // Closing the peer's window posts the quit message that ends RunPeer's message loop.
  if (msg == WM_CLOSE) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int RunPeer() {
  WNDCLASSA wc;
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = "QmtStartBenchPeer";
  RegisterClassA(&wc);
  CreateWindowExA(0, "QmtStartBenchPeer", kPeerTitle, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                  nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

template <typename Done>
bool Serve(DWORD timeoutMs, Done done) {
  // Serve pumps this thread's messages until done() holds or the timeout passes, returning false
  // on timeout. done() is checked only after the queue is drained, so answers already queued are
  // counted. Between checks it sleeps at most 5 ms or until input arrives.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

HWND Initiate() {
  // g_server is cleared first, so a null result means no ack arrived within the 2 s wait.
  g_server = nullptr;
  ATOM a = GlobalAddAtomA("WRAPPER");
  ATOM t = GlobalAddAtomA("QMT");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(g_window),
               static_cast<LPARAM>(a) | (static_cast<LPARAM>(t) << 16));
  Serve(2000, [] { return g_server != nullptr; });
  return g_server;
}

// One World lives behind g: SetUpWorld creates it and TearDownWorld deletes it. It is also torn
// down after a failed set-up, so every member may still be empty or null.
struct World {
  tqv::bench::BenchMachine machine;
  std::optional<tqv::process::Process> qmtStart;
  std::optional<tqv::process::Process> peer;
  HWND qmtServer = nullptr;
  HWND peerServer = nullptr;
};
World* g = nullptr;

// Requests in flight: `inFlight` posted, then as many answers awaited.
void Round(benchmark::State& state, HWND server, const char* item, int inFlight) {
  long missing = 0;
  for (auto _ : state) {
    // The target is relative to the running count. For example, with 16 answers already in and 8
    // in flight, the iteration waits until 24.
    const int target = g_answers + inFlight;
    for (int i = 0; i < inFlight; ++i)
      PostMessageA(server, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(g_window),
                   (static_cast<LPARAM>(GlobalAddAtomA(item)) << 16) | 1);
    // A request round that times out after 30 s is counted in the missing counter rather than
    // ending the run.
    if (!Serve(30000, [&] { return g_answers >= target; })) ++missing;
  }
  state.SetItemsProcessed(state.iterations() * inFlight);
  state.counters["missing"] = static_cast<double>(missing);
}

// Every run is made with 1 and with 8 requests in flight, timed in real time because the work
// happens in other processes.
void BM_PlainDde(benchmark::State& s) { Round(s, g->peerServer, "QMTInstalledModules", static_cast<int>(s.range(0))); }
void BM_InstalledModules(benchmark::State& s) {
  Round(s, g->qmtServer, "QMTInstalledModules", static_cast<int>(s.range(0)));
}
void BM_CachedFunctionBlocks(benchmark::State& s) {
  Round(s, g->qmtServer, "QMTCheckFunctionblock C:\\Bench QMDVKX700 R1", static_cast<int>(s.range(0)));
}
BENCHMARK(BM_PlainDde)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstalledModules)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedFunctionBlocks)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

bool SetUpWorld(const std::filesystem::path& bin, const char* self) {
  g = new World;
  // The client fake is registered as the client class that QmtStart's workers create.
  if (FAILED(tqv::com::RegisterServerClass(qmt::ClientClassRegistration((bin.parent_path() / "tests" / "qmtclient-fake").string()))))
    return false;
  CReg base;
  base.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase");
  base.SetString("C:\\Qmt\\", "InstanceDir");
  CReg object;
  object.Create(krt::ProjectObjectKey("C:/Bench", "R1"));
  object.SetString("1-2-3-4", "R1");
  object.SetString("QMDVKX700", "ObjectType");
  object.SetString("FB1;FB2;FB3", "FB");
  const auto c = g->machine.work().parent_path() / "c";
  tqv::testing::WriteFile(c / "Qmt" / "QmtClient", "client");
  tqv::testing::WriteFile(c / "qmtclient-fake" / "control.ini", "[Modules]\nList=QMDVKX700;QMDVKX800;QMDVKX900\n");

  WNDCLASSA wc;
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "QmtStartBenchClient";
  RegisterClassA(&wc);
  g_window = CreateWindowExA(0, "QmtStartBenchClient", "KRT 731", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
  tqv::process::StartInfo info;
  info.program = (bin / "QmtStart").string();
  info.args = {std::to_string(HwndNumber(g_window)), "C:\\Bench"};
  g->qmtStart = tqv::process::Process::Start(info);
  // QmtStart is started with this window's handle number and the project folder, and must post
  // kStarted within 20 s before the DDE conversation is initiated.
  if (!g->qmtStart || !Serve(20000, [] { return g_started; })) return false;
  g->qmtServer = Initiate();
  tqv::process::StartInfo peer;
  peer.program = self;
  peer.args = {"--peer"};
  g->peer = tqv::process::Process::Start(peer);
  if (!g->peer || !Serve(20000, [] { return FindWindowA(nullptr, kPeerTitle) != nullptr; })) return false;
  g->peerServer = FindWindowA(nullptr, kPeerTitle);
  // Success depends on QmtStart having acknowledged; the peer's window was already found above.
  return g->qmtServer != nullptr;
}

void TearDownWorld() {
  // QmtStart gets a QMTTerminate request and up to 5 s to exit before it is terminated. The peer
  // gets WM_CLOSE and 2 s.
  if (g->qmtServer) {
    PostMessageA(g->qmtServer, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(g_window),
                 static_cast<LPARAM>(GlobalAddAtomA("QMTTerminate")) << 16);
    Serve(5000, [] { return g->qmtStart->Wait(0); });
  }
  if (g->qmtStart && !g->qmtStart->Wait(0)) g->qmtStart->Terminate(1);
  if (g->peerServer) PostMessageA(g->peerServer, WM_CLOSE, 0, 0);
  if (g->peer && !g->peer->Wait(2000)) g->peer->Terminate(1);
  delete g;
}

}  // namespace

int main(int argc, char** argv) {
  // The same program, started with --peer, becomes the minimal DDE server used for the plain rate.
  if (argc > 1 && std::string(argv[1]) == "--peer") return RunPeer();
  benchmark::Initialize(&argc, argv);
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  // The bin folder is looked for beside this executable's parent folder.
  const auto bin = self.parent_path().parent_path() / "bin";
  if (!SetUpWorld(bin, self.c_str())) {
    std::fprintf(stderr, "qmtstart_bench: cannot start QmtStart, the client fake or the peer (looked in %s)\n",
                 bin.c_str());
    TearDownWorld();
    return 1;
  }
  tqv::bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Every rate is printed as a multiple of the plain DDE request with one in flight.
  reporter.PrintRatesRelativeTo("BM_PlainDde/1/real_time", "requests", "requests");
  TearDownWorld();
  benchmark::Shutdown();
  return 0;
}
