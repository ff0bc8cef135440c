// The whole element tree of a synthetic terminal of 5,000 and of 50,000
// parameters through the client's GetElement (select, fetch the block, a
// fresh root storage, the block copied into it), with the module object in
// another process (this program started again by the session as the
// module's local server, as QmdVkx700 is started) against the module object in this process.
//   ElementTree/N        across processes (figure_ms) against in process
//                        (reference_ms), both measured in every round; aim
//                        is the ratio held to
//   ElementTreeGrowth    in process: 50,000 parameters (figure_ms) against
//                        5,000 (reference_ms), both sizes open side by side
//                        and both measured in every round; the ratio is what
//                        10 times the parameters cost
// Every client first fetches the tree kWarmUp times (the storage's first
// touch, the server's first call, the allocator's growth). The rounds
// alternate which side goes first; ratio is the median of the rounds' own
// ratios, the figures are medians, and each shows its spread (_min, _max).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

constexpr int kWarmUp = 2;
// The ratio across processes is held to (printed as aim beside it).
constexpr double kAcrossAim = 1.2;

// Rounds for a size: a 5,000-parameter tree costs a few tens of ms, so it
// gets more rounds than the 50,000 one for the same steadiness.
int RoundsFor(int parameters) { return parameters <= 5000 ? 21 : 9; }

// Each size is a module and an instance of its own, so that both sizes can
// be open at the same time.
std::string ModuleName(int parameters) { return "Synth" + std::to_string(parameters); }
std::u16string InstanceName(int parameters) {
  const std::string name = "B" + std::to_string(parameters);
  return std::u16string(name.begin(), name.end());
}

bool Prepare(int parameters) {
  const std::u16string instance = InstanceName(parameters);
  return tqv::bench::PrepareSyntheticInstance(parameters, ModuleName(parameters),
                                               std::string(instance.begin(), instance.end()));
}

// One client opened on the instance of a size, and one whole tree through it.
struct TreeClient {
  std::unique_ptr<qmt::ClientSession> session;  // borrowed by the dialog: goes after it
  std::unique_ptr<qmt::CQmtDialog> dialog;
  std::u16string instance;

  // ms for one whole tree; negative when it failed.
  double Fetch() const {
    const auto t0 = Clock::now();
    if (FAILED(dialog->GetElement(qmt::kSelParameters, &instance, qmt::kWholeInstance))) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  bool WarmUp() const {
    for (int i = 0; i < kWarmUp; ++i)
      if (Fetch() < 0) return false;
    return true;
  }
};

// A client bound to the module object and opened on the instance of a size;
// inProcess: the module's class object of this process serves it, else the
// registered module server does.
TreeClient OpenClient(int parameters, bool inProcess) {
  DWORD cookie = 0;
  if (inProcess) {
    auto module = ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
    CoRegisterClassObject(CLSID_QmdVkx700Obj, module.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  }
  TreeClient client{std::make_unique<qmt::ClientSession>(), nullptr, InstanceName(parameters)};
  client.dialog = std::make_unique<qmt::CQmtDialog>(*client.session);
  HRESULT hr = client.dialog->Session().GetInterfacesFromServer(Bstr::FromAnsi(ModuleName(parameters)).Get());
  if (SUCCEEDED(hr)) hr = client.dialog->Session().OpenModuleInstance(client.instance);
  if (SUCCEEDED(hr)) hr = client.dialog->Session().GetInstanceInfo(client.instance);
  if (cookie) CoRevokeClassObject(cookie);
  if (SUCCEEDED(hr)) return client;
  tqv::com::ErrorDetails d;
  const std::string why = tqv::com::TakeErrorDetails(&d) ? Bstr(d.description).Ansi() : std::string();
  std::fprintf(stderr, "element_tree_bench: the client could not open the instance (0x%08X) %s\n", unsigned(hr),
               why.c_str());
  client.dialog.reset();
  return client;
}

// Rounds of a figure against its reference, both measured in every round
// (the side that goes first alternates).
struct Rounds {
  std::vector<double> figure, reference, ratio;

  bool Measure(const TreeClient& figureSide, const TreeClient& referenceSide, int rounds) {
    for (int i = 0; i < rounds; ++i) {
      double f = 0, r = 0;
      if (i % 2 == 0) {
        r = referenceSide.Fetch();
        f = figureSide.Fetch();
      } else {
        f = figureSide.Fetch();
        r = referenceSide.Fetch();
      }
      if (f < 0 || r < 0) return false;
      figure.push_back(f);
      reference.push_back(r);
      ratio.push_back(f / r);
    }
    return true;
  }

  void Report(benchmark::State& state) const {
    Put(state, "figure_ms", figure);
    Put(state, "reference_ms", reference);
    Put(state, "ratio", ratio);
    state.counters["rounds"] = static_cast<double>(ratio.size());
  }

 private:
  // The median as name, the smallest and largest as name_min and name_max
  // (a "_ms" name keeps its unit last).
  static void Put(benchmark::State& state, const std::string& name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const bool ms = name.size() > 3 && name.compare(name.size() - 3, 3, "_ms") == 0;
    const std::string stem = ms ? name.substr(0, name.size() - 3) : name, unit = ms ? "_ms" : "";
    state.counters[name] = v[v.size() / 2];
    state.counters[stem + "_min" + unit] = v.front();
    state.counters[stem + "_max" + unit] = v.back();
  }
};

void BM_ElementTree(benchmark::State& state) {
  const int parameters = static_cast<int>(state.range(0));
  if (!Prepare(parameters)) return state.SkipWithError("the instance was not made");
  Rounds rounds;
  bool measured = false;
  {
    const TreeClient inProcess = OpenClient(parameters, true);
    const TreeClient across = OpenClient(parameters, false);
    if (!inProcess.dialog || !across.dialog) return state.SkipWithError("the client could not open the instance");
    measured = inProcess.WarmUp() && across.WarmUp() && rounds.Measure(across, inProcess, RoundsFor(parameters));
  }
  for (auto _ : state) {
  }
  if (!measured) return state.SkipWithError("GetElement failed");
  rounds.Report(state);
  state.counters["aim"] = kAcrossAim;
  // The server's idle end, so that the next size starts a server of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}
BENCHMARK(BM_ElementTree)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTreeGrowth(benchmark::State& state) {
  if (!Prepare(5000) || !Prepare(50000)) return state.SkipWithError("the instances were not made");
  Rounds rounds;
  bool measured = false;
  {
    const TreeClient small = OpenClient(5000, true);
    const TreeClient large = OpenClient(50000, true);
    if (!small.dialog || !large.dialog) return state.SkipWithError("the client could not open the instances");
    measured = small.WarmUp() && large.WarmUp() && rounds.Measure(large, small, RoundsFor(50000));
  }
  for (auto _ : state) {
  }
  if (!measured) return state.SkipWithError("GetElement failed");
  rounds.Report(state);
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
