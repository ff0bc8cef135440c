// The whole element tree of a synthetic terminal of 5,000 and of 50,000
// parameters fetched as the client fetches it, from the module server
// QmdVkx700 (the built program, started by COM activation) against the same
// calls on the module object in this process. One fetch is the client's own
// code: ClientSession::GetElement of the whole instance (SelectData, GetData
// of the block, a fresh root storage, the block copied into it), then the
// walk of that root storage as the window reads it (every storage's "Info"
// and "Contains", every element's storage, every parameter's stream).
//   ElementTreeFirst/N   the first fetch of a module object just made and
//                        opened: across processes the server started for
//                        that sample (figure_ms), in process a new module
//                        object of this process (reference_ms); the
//                        activation with the server's start (start_ms) and
//                        the open (open_ms) are timed apart and are not in
//                        the figure, first_total_ms adds them up
//   ElementTree/N        later fetches on both objects (figure_ms across,
//                        reference_ms in process)
//   ElementTreeGrowth    in process: 50,000 parameters (figure_ms) against
//                        5,000 (reference_ms)
// Both sides run in every round and the rounds alternate which goes first;
// ratio is the median of the rounds' own ratios, the figures are medians.
// The parts of a fetch are given too (get_ms: GetElement, walk_ms: the
// walk; _ref for in process). ELEMENT_TREE_ROUNDS sets the rounds of a
// first fetch (default 9 at 5,000, 7 at 50,000; each later-fetch round
// runs three fetches on both sides).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Qmtclient/ClientSession.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "bench/module_tree/synthetic_instance.h"
#include "bench/support/bench_machine.h"
#include "bench/support/build_programs.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "outside/langserver/class_registration.h"
#include "outside/paramdb/class_registration.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/fs/files.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/ServerRegistration.h"
#include "qmdvkx700config/ConfigRegistration.h"

namespace {

namespace fs = std::filesystem;
using tqv::bench::Median;
using tqv::bench::PairedRuns;
using tqv::com::Bstr;
using tqv::com::ComPtr;
using Clock = std::chrono::steady_clock;

// The ratio the fetch across processes is held to (printed as aim).
constexpr double kAcrossAim = 1.2;
// Later fetches of each side in a round.
constexpr int kLaterFetches = 3;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

int RoundsFor(int parameters) {
  if (const char* n = std::getenv("ELEMENT_TREE_ROUNDS"); n && std::atoi(n) > 0) return std::atoi(n);
  return parameters <= 5000 ? 9 : 7;
}

// Each size is a module and an instance of its own.
std::string ModuleName(int parameters) { return "Synth" + std::to_string(parameters); }
std::u16string InstanceName(int parameters) {
  const std::string name = "B" + std::to_string(parameters);
  return std::u16string(name.begin(), name.end());
}

// The machine: the module server, the module database's and the
// configuration's in-process libraries and the text server, all the built
// ones, registered as the set-up registers them; the text database; the
// synthetic modules and their instances.
struct Machine {
  tqv::bench::BenchMachine folder;
  fs::path bin = tqv::bench::BuildPrograms();
  bool ready = false;

  Machine() {
    ready = SUCCEEDED(tqv::com::RegisterServerClass(qmd::ModuleClassRegistration((bin / qmd::kServerProgramName).string()))) &&
            SUCCEEDED(tqv::com::RegisterServerClass(
                tqv::paramdb::ParamDatabaseRegistration((bin / tqv::paramdb::kServerFileName).string()))) &&
            SUCCEEDED(tqv::com::RegisterServerClass(qmd::ConfigClassRegistration((bin / qmd::kConfigServerFileName).string()))) &&
            SUCCEEDED(tqv::com::RegisterServerClass(
                tqv::langserver::LanguageServerRegistration((bin / tqv::langserver::kServerProgramName).string())));
    if (!ready) std::fprintf(stderr, "element_tree_bench: the classes could not be registered\n");
    // ELEMENT_TREE_SERVER_PREFIX: a command the server is started under
    // (a profiler, for looking at where its time goes).
    if (const char* prefix = std::getenv("ELEMENT_TREE_SERVER_PREFIX"); ready && prefix && *prefix) {
      const std::string command = std::string(prefix) + " " + (bin / qmd::kServerProgramName).string();
      const std::string key = "CLSID\\" + tqv::com::GuidToString(CLSID_QmdVkx700Obj) + "\\LocalServer32";
      HKEY k = nullptr;
      ready = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) == 0 &&
              RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>(command.size() + 1)) == 0;
      if (k) RegCloseKey(k);
    }
  }
  // The synthetic instance of a size, once; its texts from the build's text
  // database (where the instance's QmtBase key names it).
  bool Prepare(int parameters) {
    const std::u16string instance = InstanceName(parameters);
    if (!tqv::bench::PrepareSyntheticInstance(parameters, ModuleName(parameters),
                                               std::string(instance.begin(), instance.end())))
      return false;
    std::error_code ec;
    fs::create_directories(folder.driveC() / "Res", ec);
    fs::copy_file(bin.parent_path() / "share" / "Resource" / "QmtTexts.db", folder.driveC() / "Res" / "texts.db",
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
  }
  // Module servers of this machine still running.
  std::vector<DWORD> Servers() const {
    const fs::path program = fs::weakly_canonical(bin / qmd::kServerProgramName);
    std::vector<DWORD> out;
    for (const auto& p : tqv::process::ListProcesses())
      if (fs::path(p.nativePath) == program && IsOfThisMachine(p.pid)) out.push_back(p.pid);
    return out;
  }
  // Waits until no module server of this machine runs (the last one's idle
  // end), so that the next activation starts a new one; false after 10 s.
  bool WaitForNoServer() const {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!Servers().empty()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  bool IsOfThisMachine(DWORD pid) const {
    const std::string mark = "TQV_MACHINE=" + fs::path(std::getenv("TQV_MACHINE") ? std::getenv("TQV_MACHINE") : "").string();
    std::string environ;
    if (!tqv::fs::ReadFileBytes("/proc/" + std::to_string(pid) + "/environ", environ)) return false;
    return environ.find(mark + '\0') != std::string::npos;
  }
};
Machine* g_machine = nullptr;

// What one walk read.
struct WalkCount {
  long storages = 0, parameters = 0;
};

// The root storage read as the client's window reads it: each storage's
// "Info" and "Contains"; an element's children opened as the tree draws
// them; a parameter leaf's streams, one per parameter of its list.
HRESULT Walk(IStorage* storage, WalkCount& count) {
  ++count.storages;
  qmt::CExtractor info, contains;
  info.Extract(qmt::ReadStreamText(storage, u"Info"), u"\n");
  contains.Extract(qmt::ReadStreamText(storage, u"Contains"), u"\n");
  if (info.At(1) == u"PAR_LEVEL") {
    for (int i = 0; i < contains.GetCount(); ++i) {
      if (qmt::ReadStreamText(storage, contains.At(i)).empty()) return STG_E_FILENOTFOUND;
      ++count.parameters;
    }
    return S_OK;
  }
  for (int i = 0; i < contains.GetCount(); ++i) {
    ComPtr<IStorage> sub;
    HRESULT hr = storage->OpenStorage(contains.At(i).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr,
                                      0, sub.Put());
    if (SUCCEEDED(hr)) hr = Walk(sub.Get(), count);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The times of one fetch, in ms; total negative when it failed.
struct Fetch {
  double get = 0, walk = 0, total = -1;
  long parameters = 0;
};

// A client session bound to a module object and opened on an instance of a
// size, as the client opens it.
class TreeClient {
 public:
  // inProcess: this process's class object serves the module object, else
  // the module server does. The activation (start_ms) and the open
  // (open_ms) are timed.
  TreeClient(int parameters, bool inProcess) : instance_(InstanceName(parameters)) {
    DWORD cookie = 0;
    if (inProcess) {
      auto module = ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
      CoRegisterClassObject(CLSID_QmdVkx700Obj, module.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    const auto t0 = Clock::now();
    HRESULT hr = session_.GetInterfacesFromServer(Bstr::FromAnsi(ModuleName(parameters)).Get());
    if (cookie) CoRevokeClassObject(cookie);
    const auto t1 = Clock::now();
    if (SUCCEEDED(hr)) hr = session_.OpenModuleInstance(instance_);
    if (SUCCEEDED(hr)) hr = session_.GetInstanceInfo(instance_);
    const auto t2 = Clock::now();
    startMs = Ms(t0, t1);
    openMs = Ms(t1, t2);
    ok = SUCCEEDED(hr);
    if (ok) return;
    tqv::com::ErrorDetails d;
    const std::string why = tqv::com::TakeErrorDetails(&d) ? Bstr(d.description).Ansi() : std::string();
    std::fprintf(stderr, "element_tree_bench: the client could not open the instance (0x%08X) %s\n", unsigned(hr),
                 why.c_str());
  }

  // Diagnostic: the steps of GetElement timed one by one.
  Fetch FetchSteps() {
    Fetch f;
    const Bstr id(instance_);
    const auto t0 = Clock::now();
    session_.Remote().run->SelectData(qmt::kSelParameters, id.Get(), qmt::kWholeInstance);
    FORMATETC format = qmt::ExchangeFormat(TYMED_HGLOBAL);
    qmt::ReceivedMedium received;
    auto faults = [](DWORD pid) {
      std::string stat;
      if (!tqv::fs::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat", stat)) return std::make_pair(0L, 0L);
      const std::string rest = stat.substr(stat.rfind(')') + 2);
      std::vector<std::string> fields;
      size_t a = 0;
      while (a < rest.size()) { size_t b = rest.find(' ', a); if (b == std::string::npos) b = rest.size(); fields.push_back(rest.substr(a, b - a)); a = b + 1; }
      return std::make_pair(std::atol(fields[7].c_str()), std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()));
    };
    const std::vector<DWORD> servers = g_machine->Servers();
    const DWORD server = servers.empty() ? 0 : servers.back();
    std::fprintf(stderr, "servers %zu pid %u\n", servers.size(), unsigned(server));
    const auto s0 = faults(server), c0 = faults(::getpid());
    const auto t1 = Clock::now();
    if (FAILED(session_.Remote().data->GetData(&format, &received.medium))) return f;
    const auto t2 = Clock::now();
    const auto s1 = faults(server), c1 = faults(::getpid());
    std::fprintf(stderr, "faults server %ld (cpu %ld ticks) client %ld (cpu %ld)\n", s1.first - s0.first, s1.second - s0.second, c1.first - c0.first, c1.second - c0.second);
    session_.CreateRootStorage();
    const auto t3 = Clock::now();
    session_.CopyHGlobalToStorage(received.medium.hGlobal, session_.RootStorage());
    const auto t4 = Clock::now();
    WalkCount count;
    Walk(session_.RootStorage(), count);
    const auto t5 = Clock::now();
    std::fprintf(stderr, "steps select %.1f getdata %.1f root %.1f copy %.1f walk %.1f size %zu\n", Ms(t0, t1), Ms(t1, t2),
                 Ms(t2, t3), Ms(t3, t4), Ms(t4, t5), GlobalSize(received.medium.hGlobal));
    f.get = Ms(t0, t4);
    f.walk = Ms(t4, t5);
    f.total = Ms(t0, t5);
    f.parameters = count.parameters;
    return f;
  }

  // Diagnostic: the whole tree as a storage (TYMED_ISTORAGE), walked.
  Fetch FetchStorage() {
    Fetch f;
    const Bstr id(instance_);
    const auto t0 = Clock::now();
    session_.Remote().run->SelectData(qmt::kSelParameters, id.Get(), qmt::kWholeInstance);
    FORMATETC format = qmt::ExchangeFormat(TYMED_ISTORAGE);
    qmt::ReceivedMedium received;
    if (FAILED(session_.Remote().data->GetData(&format, &received.medium))) return f;
    const auto t1 = Clock::now();
    WalkCount count;
    Walk(received.medium.pstg, count);
    const auto t2 = Clock::now();
    std::fprintf(stderr, "storage getdata %.1f walk %.1f\n", Ms(t0, t1), Ms(t1, t2));
    f.get = Ms(t0, t1);
    f.walk = Ms(t1, t2);
    f.total = Ms(t0, t2);
    f.parameters = count.parameters;
    return f;
  }

  // One whole tree, fetched and walked.
  Fetch FetchTree() {
    if (std::getenv("ELEMENT_TREE_STORAGE")) return FetchStorage();
    if (std::getenv("ELEMENT_TREE_STEPS")) return FetchSteps();
    Fetch f;
    const auto t0 = Clock::now();
    if (std::getenv("ELEMENT_TREE_TRACE")) std::fprintf(stderr, "fetch start %.3f\n", std::chrono::duration<double>(t0.time_since_epoch()).count());
    if (FAILED(session_.GetElement(qmt::kSelParameters, &instance_, qmt::kWholeInstance))) return f;
    const auto t1 = Clock::now();
    WalkCount count;
    if (FAILED(Walk(session_.RootStorage(), count))) return f;
    const auto t2 = Clock::now();
    f.get = Ms(t0, t1);
    f.walk = Ms(t1, t2);
    f.total = Ms(t0, t2);
    f.parameters = count.parameters;
    if (std::getenv("ELEMENT_TREE_TRACE")) std::fprintf(stderr, "fetch end %.3f get %.1f walk %.1f\n", std::chrono::duration<double>(t2.time_since_epoch()).count(), f.get, f.walk);
    return f;
  }

  bool ok = false;
  double startMs = 0, openMs = 0;

 private:
  qmt::ClientSession session_;
  std::u16string instance_;
};

// The rounds of a figure against its reference, with the parts of each.
struct Sides {
  PairedRuns total;
  std::vector<double> get, walk, getRef, walkRef;
  void Add(const Fetch& across, const Fetch& in) {
    total.Add(across.total, in.total);
    get.push_back(across.get);
    walk.push_back(across.walk);
    getRef.push_back(in.get);
    walkRef.push_back(in.walk);
  }
  void Report(benchmark::State& state) const {
    total.Report(state, "ms", 1);
    state.counters["get_ms"] = Median(get);
    state.counters["walk_ms"] = Median(walk);
    state.counters["get_ref_ms"] = Median(getRef);
    state.counters["walk_ref_ms"] = Median(walkRef);
    state.counters["rounds"] = static_cast<double>(get.size());
    state.counters["aim"] = kAcrossAim;
  }
};

// The measured rounds of a size: first fetches and later ones.
struct SizeRuns {
  Sides first, later;
  std::vector<double> start, open, startRef, openRef, firstTotal, firstTotalRef;
  long parameters = 0;
  std::string error;
};

// Runs a side: its client made and opened, its first fetch and the later
// ones (kept in later, the two sides' fetches alternating there).
SizeRuns Measure(int parameters) {
  SizeRuns runs;
  const int rounds = RoundsFor(parameters);
  // Round 0 warms the files and this process's code and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    if (!g_machine->WaitForNoServer()) {
      runs.error = "a module server did not end";
      return runs;
    }
    std::unique_ptr<TreeClient> across, in;
    Fetch acrossFirst, inFirst;
    auto openAcross = [&] {
      across = std::make_unique<TreeClient>(parameters, false);
      if (across->ok) acrossFirst = across->FetchTree();
    };
    auto openIn = [&] {
      in = std::make_unique<TreeClient>(parameters, true);
      if (in->ok) inFirst = in->FetchTree();
    };
    // The in-process client's own local module object starts a server too,
    // so the cross-process side goes first in every round, the server it
    // starts being its own; the later fetches alternate.
    openAcross();
    openIn();
    if (!across->ok || !in->ok || acrossFirst.total < 0 || inFirst.total < 0) {
      runs.error = "the client could not open the instance or fetch the tree";
      return runs;
    }
    std::vector<std::pair<Fetch, Fetch>> later;
    for (int i = 0; i < kLaterFetches; ++i) {
      Fetch a, b;
      if (i % 2 == 0) {
        b = in->FetchTree();
        a = across->FetchTree();
      } else {
        a = across->FetchTree();
        b = in->FetchTree();
      }
      if (a.total < 0 || b.total < 0) {
        runs.error = "GetElement failed";
        return runs;
      }
      later.emplace_back(a, b);
    }
    if (round == 0) continue;
    runs.parameters = acrossFirst.parameters;
    runs.first.Add(acrossFirst, inFirst);
    for (const auto& [a, b] : later) runs.later.Add(a, b);
    runs.start.push_back(across->startMs);
    runs.open.push_back(across->openMs);
    runs.startRef.push_back(in->startMs);
    runs.openRef.push_back(in->openMs);
    runs.firstTotal.push_back(across->startMs + across->openMs + acrossFirst.total);
    runs.firstTotalRef.push_back(in->startMs + in->openMs + inFirst.total);
  }
  return runs;
}

// Both benchmarks of a size report from one measurement.
const SizeRuns& RunsOf(int parameters) {
  static std::map<int, SizeRuns> measured;
  auto it = measured.find(parameters);
  if (it != measured.end()) return it->second;
  SizeRuns runs;
  if (!g_machine->ready || !g_machine->Prepare(parameters))
    runs.error = "the instance was not made";
  else
    runs = Measure(parameters);
  return measured.emplace(parameters, std::move(runs)).first->second;
}

void BM_ElementTreeFirst(benchmark::State& state) {
  const SizeRuns& runs = RunsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
  }
  if (!runs.error.empty()) return state.SkipWithError(runs.error.c_str());
  runs.first.Report(state);
  state.counters["start_ms"] = Median(runs.start);
  state.counters["open_ms"] = Median(runs.open);
  state.counters["start_ref_ms"] = Median(runs.startRef);
  state.counters["open_ref_ms"] = Median(runs.openRef);
  state.counters["first_total_ms"] = Median(runs.firstTotal);
  state.counters["first_total_ref_ms"] = Median(runs.firstTotalRef);
  state.counters["parameters"] = static_cast<double>(runs.parameters);
}
BENCHMARK(BM_ElementTreeFirst)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTree(benchmark::State& state) {
  const SizeRuns& runs = RunsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
  }
  if (!runs.error.empty()) return state.SkipWithError(runs.error.c_str());
  runs.later.Report(state);
}
BENCHMARK(BM_ElementTree)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTreeGrowth(benchmark::State& state) {
  if (!g_machine->ready || !g_machine->Prepare(5000) || !g_machine->Prepare(50000))
    return state.SkipWithError("the instances were not made");
  PairedRuns runs;
  {
    TreeClient small(5000, true), large(50000, true);
    if (!small.ok || !large.ok) return state.SkipWithError("the client could not open the instances");
    for (int i = 0; i <= RoundsFor(50000); ++i) {
      const Fetch s = small.FetchTree(), l = large.FetchTree();
      if (s.total < 0 || l.total < 0) return state.SkipWithError("GetElement failed");
      if (i > 0) runs.Add(l.total, s.total);
    }
  }
  for (auto _ : state) {
  }
  runs.Report(state, "ms", 1);
}
BENCHMARK(BM_ElementTreeGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("TQV_MSGBOX_ANSWER", "yes", 1);
  int code = 0;
  {
    Machine machine;
    g_machine = &machine;
    CoInitialize(nullptr);
    code = tqv::bench::RunBenchmarks(argc, argv);
    CoUninitialize();
    machine.WaitForNoServer();
    g_machine = nullptr;
  }
  return code;
}
