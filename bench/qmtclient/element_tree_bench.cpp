// The whole element tree of a synthetic terminal of 5,000 and of 50,000
// parameters through the client's GetElement (select, fetch the block, a
// fresh root storage, the block copied into it), with the module object in
// another process (this program started again by the session as the
// module's local server, as QmdVkx700 is started) against the module object in this process.
//   ElementTree/N        across processes (figure_ms) against in process
//                        (reference_ms), medians of kRounds alternating rounds
//   ElementTreeGrowth    in process: 50,000 parameters (figure_ms) against
//                        5,000 (reference_ms); the ratio is what 10 times the
//                        parameters cost
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "bench/module_tree/synthetic_instance.h"
#include "bench/support/bench_machine.h"
#include "bench/support/run_benchmarks.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/session/local_server_main.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/ServerRegistration.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
std::map<int, double> g_inProcessMs;  // by number of parameters

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A client bound to the module object and opened on the instance.
std::unique_ptr<qmt::CQmtDialog> OpenClient() {
  auto dialog = std::make_unique<qmt::CQmtDialog>();
  const std::u16string instance = u"B1";
  HRESULT hr = dialog->GetInterfacesFromServer(Bstr(u"Synth").Get());
  if (SUCCEEDED(hr)) hr = dialog->OpenModuleInstance(instance);
  if (SUCCEEDED(hr)) hr = dialog->GetInstanceInfo(instance);
  if (SUCCEEDED(hr)) return dialog;
  tqv::com::ErrorDetails d;
  const std::string why = tqv::com::TakeErrorDetails(&d) ? Bstr(d.description).Ansi() : std::string();
  std::fprintf(stderr, "element_tree_bench: the client could not open the instance (0x%08X) %s\n", unsigned(hr),
               why.c_str());
  return nullptr;
}

// ms for one whole tree; negative when it failed.
double TreeMs(qmt::CQmtDialog& dialog) {
  const std::u16string instance = u"B1";
  const auto t0 = Clock::now();
  if (FAILED(dialog.GetElement(qmt::kSelParameters, &instance, qmt::kWholeInstance))) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_ElementTree(benchmark::State& state) {
  const int parameters = static_cast<int>(state.range(0));
  if (!tqv::bench::PrepareSyntheticInstance(parameters)) return state.SkipWithError("the instance was not made");
  // In process: the module's class object of this process serves the client.
  DWORD cookie = 0;
  {
    auto module = ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
    CoRegisterClassObject(CLSID_QmdVkx700Obj, module.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  }
  auto inProcess = OpenClient();
  CoRevokeClassObject(cookie);
  // Across processes: the registered module server.
  auto across = OpenClient();
  if (!inProcess || !across) return state.SkipWithError("the client could not open the instance");
  std::vector<double> in, out;
  bool failed = TreeMs(*inProcess) < 0 || TreeMs(*across) < 0;  // warm-up
  for (int i = 0; i < kRounds && !failed; ++i) {
    in.push_back(TreeMs(*inProcess));
    out.push_back(TreeMs(*across));
    failed = in.back() < 0 || out.back() < 0;
  }
  for (auto _ : state) {
  }
  if (failed) return state.SkipWithError("GetElement failed");
  const double inMs = Median(in), outMs = Median(out);
  g_inProcessMs[parameters] = inMs;
  state.counters["figure_ms"] = outMs;
  state.counters["reference_ms"] = inMs;
  state.counters["ratio"] = outMs / inMs;
  inProcess.reset();
  across.reset();
  // The server's idle end, so that the next size starts a server of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}
BENCHMARK(BM_ElementTree)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTreeGrowth(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!g_inProcessMs.count(5000) || !g_inProcessMs.count(50000))
    return state.SkipWithError("needs both BM_ElementTree runs");
  state.counters["figure_ms"] = g_inProcessMs[50000];
  state.counters["reference_ms"] = g_inProcessMs[5000];
  state.counters["ratio"] = g_inProcessMs[50000] / g_inProcessMs[5000];
}
BENCHMARK(BM_ElementTreeGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Started by the session as the module's local server (with -Embedding):
// the module object served from this program, with the classes it needs
// registered in this process, on the client's machine.
// It ends with the client (the class objects it registers for the module
// keep it from its idle end) and leaves the client's output alone.
int ServeModule(int argc, char** argv) {
  if (const int nul = ::open("/dev/null", O_RDWR); nul >= 0) {
    ::dup2(nul, 1);
    ::dup2(nul, 2);
    ::close(nul);
  }
  if (const char* client = std::getenv("ELEMENT_TREE_BENCH_CLIENT")) {
    const pid_t pid = static_cast<pid_t>(std::atoi(client));
    std::thread([pid] {
      while (::kill(pid, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::_exit(0);
    }).detach();
  }
  CoInitialize(nullptr);
  int code = 0;
  {
    tqv::bench::SyntheticModuleClasses classes(false);
    code = tqv::session::com::LocalServerMain(argc, argv, {&qmd::ModuleClassRegistration, &qmd::NewModuleFactory});
  }
  CoUninitialize();
  return code;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[argc - 1]) == "-Embedding") return ServeModule(argc, argv);
  tqv::bench::BenchMachine machine;
  setenv("TQV_MSGBOX_ANSWER", "yes", 1);
  setenv("ELEMENT_TREE_BENCH_CLIENT", std::to_string(::getpid()).c_str(), 1);
  // The module's class is served by this program started again.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  HKEY key = nullptr;
  const std::string sub = "CLSID\\" + tqv::com::GuidToString(CLSID_QmdVkx700Obj) + "\\LocalServer32";
  RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()), static_cast<DWORD>(self.size() + 1));
  RegCloseKey(key);
  int code = 0;
  CoInitialize(nullptr);
  {
    tqv::bench::SyntheticModuleClasses classes(false);  // texts for both processes
    code = tqv::bench::RunBenchmarks(argc, argv);
  }
  CoUninitialize();
  return code;
}
