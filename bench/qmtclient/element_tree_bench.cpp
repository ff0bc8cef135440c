// The whole element tree of a synthetic terminal of 5,000 and of 50,000
// parameters fetched as the client fetches it, from the module server
// QmdVkx700 (the built program, started by COM activation) against the same
// calls on the module object in this process. One fetch is the client's own
// code: ClientSession::GetElement of the whole instance (SelectData, GetData
// of the block in global memory, a fresh root storage, the block copied into
// it), then the walk of that root storage as the window reads it (every
// storage's "Info" and "Contains", every element's storage, every
// parameter's stream).
//   ElementTreeFirst/N   the first tree of a client just made and opened:
//                        across processes the first tree of a server
//                        started for that round (figure_ms), in process a
//                        new module object of this process (reference_ms).
//                        The activation (start_ms, only in the rounds where
//                        it started the server) and the open (open_ms: both
//                        module objects opened, the instance information
//                        read) are timed apart and are not in the figure;
//                        first_total_ms adds the three up, and
//                        first_total_ratio is the rounds' ratio of those
//                        sums (the rounds where the server started for the
//                        cross-process client). Where a first fetch's time
//                        goes beyond a later one's: faults and faults_ref
//                        are this process's first touches of pages during
//                        the first fetch (minor faults), server_faults the
//                        server's, and page_fault_us what one first touch
//                        costs on this machine (a fresh mapping written
//                        page by page, timed in the same run)
//   ElementTree/N        later trees of the same clients (figure_ms across,
//                        reference_ms in process)
//   ElementTreeAsStorage/N  for comparison, the same tree handed out as a
//                        storage (TYMED_ISTORAGE: by value across processes,
//                        the module's own storage in process) and walked;
//                        the client never asks for the tree so
//   ElementTreeGrowth    in process: 50,000 parameters (figure_ms) against
//                        5,000 (reference_ms)
// Every round makes both clients anew after the last server has ended; the
// sides take turns at going first. ratio is the median of the rounds' own
// ratios, the figures are medians; get_ms and walk_ms (get_ref_ms,
// walk_ref_ms in process) are the two parts of a fetch.
// ELEMENT_TREE_ROUNDS sets the rounds (default 9 at 5,000, 7 at 50,000, one
// more to warm up; every round also takes three later trees of each side);
// ELEMENT_TREE_SERVER_PREFIX is a command the server is started under (a
// profiler).
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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
#include "platform/registry/registry.h"
#include "platform/testing/machine_processes.h"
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

// The machine: the built module server, the module database's and the
// configuration's in-process libraries and the text server registered as
// the set-up registers them, the build's text database, and the synthetic
// modules with their instances.
class Machine {
 public:
  Machine() {
    const auto registered = [](const tqv::com::ClassRegistration& r) {
      return SUCCEEDED(tqv::com::RegisterServerClass(r));
    };
    ready_ = registered(qmd::ModuleClassRegistration(Program(qmd::kServerProgramName))) &&
             registered(tqv::paramdb::ParamDatabaseRegistration(Program(tqv::paramdb::kServerFileName))) &&
             registered(qmd::ConfigClassRegistration(Program(qmd::kConfigServerFileName))) &&
             registered(tqv::langserver::LanguageServerRegistration(Program(tqv::langserver::kServerProgramName)));
    if (const char* prefix = std::getenv("ELEMENT_TREE_SERVER_PREFIX"); ready_ && prefix && *prefix)
      ready_ = StartServerUnder(prefix);
    if (!ready_) std::fprintf(stderr, "element_tree_bench: the classes could not be registered\n");
  }
  bool ready() const { return ready_; }

  // The synthetic instance of a size; its texts from the build's text
  // database (where the instance's QmtBase key names it).
  bool Prepare(int parameters) {
    const std::u16string instance = InstanceName(parameters);
    if (!tqv::bench::PrepareSyntheticInstance(parameters, ModuleName(parameters),
                                               std::string(instance.begin(), instance.end())))
      return false;
    std::error_code ec;
    fs::create_directories(folder_.driveC() / "Res", ec);
    fs::copy_file(bin_.parent_path() / "share" / "Resource" / "QmtTexts.db", folder_.driveC() / "Res" / "texts.db",
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
  }

  // The module server running for this machine; 0 when none or several.
  DWORD ServerPid() const {
    const auto pids = tqv::testing::MachineProcesses(folder_.work().parent_path(), qmd::kServerProgramName);
    return pids.size() == 1 ? pids[0] : 0;
  }

  // Waits until no module server of this machine runs (the last one's idle
  // end), so that the next activation starts a new one; false after 10 s.
  bool WaitForNoServer() const {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!tqv::testing::MachineProcesses(folder_.work().parent_path(), qmd::kServerProgramName).empty()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  std::string Program(const char* name) const { return (bin_ / name).string(); }

  // The module server's command line with a command in front of it.
  bool StartServerUnder(const std::string& prefix) const {
    const std::string command = prefix + " " + Program(qmd::kServerProgramName);
    const std::string key = "CLSID\\" + tqv::com::GuidToString(CLSID_QmdVkx700Obj) + "\\LocalServer32";
    HKEY k = nullptr;
    bool ok = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) == 0 &&
              RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>(command.size() + 1)) == 0;
    if (k) RegCloseKey(k);
    return ok;
  }

  tqv::bench::BenchMachine folder_;
  fs::path bin_ = tqv::bench::BuildPrograms();
  bool ready_ = false;
};
Machine* g_machine = nullptr;

// The minor page faults (first touches of pages) of a process so far: the
// tenth field of /proc/<pid>/stat, after the program's name in brackets.
long MinorFaults(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 10 && fields >> field;) ++i;
  long faults = 0;
  fields >> faults;
  return faults;
}

// What one first touch of a page costs here, in microseconds: a fresh
// mapping of 16 MiB written one byte a page.
double PageFaultMicroseconds() {
  constexpr std::size_t kSize = 16u << 20, kPage = 4096;
  void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return 0;
  auto* bytes = static_cast<volatile char*>(p);
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < kSize; i += kPage) bytes[i] = 1;
  const double us = Ms(t0, Clock::now()) * 1000.0 / (kSize / kPage);
  munmap(p, kSize);
  return us;
}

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
  // Minor faults of this process and of the server (across processes)
  // during the fetch and walk.
  long faults = 0, serverFaults = 0;
};

// A client session bound to a module object and opened on an instance of a
// size, as the client opens it.
class TreeClient {
 public:
  // inProcess: this process's class object serves the module object the
  // tree comes from, else the module server does. The activation (startMs)
  // and the open (openMs) are timed.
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
    if (!inProcess) serverPid_ = g_machine->ServerPid();
    if (ok) return;
    tqv::com::ErrorDetails d;
    const std::string why = tqv::com::TakeErrorDetails(&d) ? Bstr(d.description).Ansi() : std::string();
    std::fprintf(stderr, "element_tree_bench: the client could not open the instance (0x%08X) %s\n", unsigned(hr),
                 why.c_str());
  }

  // One whole tree, fetched as the client fetches it and walked.
  Fetch FetchTree() {
    Fetch f;
    const long faults = MinorFaults("self");
    const long serverFaults = serverPid_ ? MinorFaults(std::to_string(serverPid_)) : 0;
    const auto t0 = Clock::now();
    if (FAILED(session_.GetElement(qmt::kSelParameters, &instance_, qmt::kWholeInstance))) return f;
    f = Walked(f, t0, Clock::now(), session_.RootStorage());
    f.faults = MinorFaults("self") - faults;
    if (serverPid_) f.serverFaults = MinorFaults(std::to_string(serverPid_)) - serverFaults;
    return f;
  }

  // The same tree asked for as a storage, and walked.
  Fetch FetchTreeAsStorage() {
    Fetch f;
    const Bstr id(instance_);
    const auto t0 = Clock::now();
    if (FAILED(session_.Remote().run->SelectData(qmt::kSelParameters, id.Get(), qmt::kWholeInstance))) return f;
    FORMATETC format = qmt::ExchangeFormat(TYMED_ISTORAGE);
    qmt::ReceivedMedium received;
    if (FAILED(session_.Remote().data->GetData(&format, &received.medium))) return f;
    return Walked(f, t0, Clock::now(), received.medium.pstg);
  }

  bool ok = false;
  double startMs = 0, openMs = 0;

 private:
  static Fetch Walked(Fetch f, Clock::time_point t0, Clock::time_point t1, IStorage* root) {
    WalkCount count;
    if (FAILED(Walk(root, count))) return f;
    const auto t2 = Clock::now();
    f.get = Ms(t0, t1);
    f.walk = Ms(t1, t2);
    f.total = Ms(t0, t2);
    f.parameters = count.parameters;
    return f;
  }

  qmt::ClientSession session_;
  std::u16string instance_;
  DWORD serverPid_ = 0;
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
  }
};

// Later fetches of both sides, taking turns at going first; false when one
// failed.
bool FetchBoth(TreeClient& across, TreeClient& in, int fetches, Fetch (TreeClient::*fetch)(), Sides* sides) {
  for (int i = 0; i < fetches; ++i) {
    Fetch a, b;
    if (i % 2 == 0) {
      b = (in.*fetch)();
      a = (across.*fetch)();
    } else {
      a = (across.*fetch)();
      b = (in.*fetch)();
    }
    if (a.total < 0 || b.total < 0) return false;
    if (sides) sides->Add(a, b);
  }
  return true;
}

// The measured rounds of a size: first fetches and later ones.
struct SizeRuns {
  Sides first, later;
  std::vector<double> start, open, startRef, openRef, faults, faultsRef, serverFaults, pageFaultUs;
  PairedRuns firstTotal;
  long parameters = 0;
  std::string error;
};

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
    // The side that goes second finds what the first let go of (memory,
    // caches), so they take turns. The cross-process side's first tree is
    // its server's first either way: when the in-process side goes first,
    // the server is started by the activation of that client's own local
    // module object (the client makes one on this machine for every
    // operation), which opens the instance in it.
    const bool acrossGoesFirst = round % 2 == 1;
    if (acrossGoesFirst) {
      openAcross();
      openIn();
    } else {
      openIn();
      openAcross();
    }
    if (!across->ok || !in->ok || acrossFirst.total < 0 || inFirst.total < 0) {
      runs.error = "the client could not open the instance or fetch the tree";
      return runs;
    }
    Sides later;
    if (!FetchBoth(*across, *in, kLaterFetches, &TreeClient::FetchTree, &later)) {
      runs.error = "GetElement failed";
      return runs;
    }
    if (round == 0) continue;
    runs.parameters = acrossFirst.parameters;
    runs.first.Add(acrossFirst, inFirst);
    runs.faults.push_back(static_cast<double>(acrossFirst.faults));
    runs.faultsRef.push_back(static_cast<double>(inFirst.faults));
    runs.serverFaults.push_back(static_cast<double>(acrossFirst.serverFaults));
    runs.pageFaultUs.push_back(PageFaultMicroseconds());
    for (size_t i = 0; i < later.get.size(); ++i)
      runs.later.Add({later.get[i], later.walk[i], later.total.figure[i]},
                     {later.getRef[i], later.walkRef[i], later.total.reference[i]});
    runs.open.push_back(across->openMs);
    runs.startRef.push_back(in->startMs);
    runs.openRef.push_back(in->openMs);
    // The server's start is in the activation only when this side went first.
    if (acrossGoesFirst) {
      runs.start.push_back(across->startMs);
      runs.firstTotal.Add(across->startMs + across->openMs + acrossFirst.total,
                          in->startMs + in->openMs + inFirst.total);
    }
  }
  return runs;
}

// Both benchmarks of a size report from one measurement.
const SizeRuns& RunsOf(int parameters) {
  static std::map<int, SizeRuns> measured;
  auto it = measured.find(parameters);
  if (it != measured.end()) return it->second;
  SizeRuns runs;
  if (!g_machine->ready() || !g_machine->Prepare(parameters))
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
  state.counters["aim"] = kAcrossAim;
  state.counters["start_ms"] = Median(runs.start);
  state.counters["open_ms"] = Median(runs.open);
  state.counters["start_ref_ms"] = Median(runs.startRef);
  state.counters["open_ref_ms"] = Median(runs.openRef);
  state.counters["first_total_ms"] = Median(runs.firstTotal.figure);
  state.counters["first_total_ref_ms"] = Median(runs.firstTotal.reference);
  state.counters["first_total_ratio"] = runs.firstTotal.MedianRatio();
  state.counters["faults"] = Median(runs.faults);
  state.counters["faults_ref"] = Median(runs.faultsRef);
  state.counters["server_faults"] = Median(runs.serverFaults);
  state.counters["page_fault_us"] = Median(runs.pageFaultUs);
  state.counters["parameters"] = static_cast<double>(runs.parameters);
}
BENCHMARK(BM_ElementTreeFirst)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTree(benchmark::State& state) {
  const SizeRuns& runs = RunsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
  }
  if (!runs.error.empty()) return state.SkipWithError(runs.error.c_str());
  runs.later.Report(state);
  state.counters["aim"] = kAcrossAim;
}
BENCHMARK(BM_ElementTree)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTreeAsStorage(benchmark::State& state) {
  const int parameters = static_cast<int>(state.range(0));
  if (!g_machine->ready() || !g_machine->Prepare(parameters) || !g_machine->WaitForNoServer())
    return state.SkipWithError("the instance was not made");
  Sides sides;
  {
    TreeClient across(parameters, false), in(parameters, true);
    if (!across.ok || !in.ok) return state.SkipWithError("the client could not open the instance");
    if (!FetchBoth(across, in, 2, &TreeClient::FetchTreeAsStorage, nullptr) ||
        !FetchBoth(across, in, RoundsFor(parameters), &TreeClient::FetchTreeAsStorage, &sides))
      return state.SkipWithError("GetData failed");
  }
  for (auto _ : state) {
  }
  sides.Report(state);
}
BENCHMARK(BM_ElementTreeAsStorage)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementTreeGrowth(benchmark::State& state) {
  if (!g_machine->ready() || !g_machine->Prepare(5000) || !g_machine->Prepare(50000))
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
  // The module servers are found among this machine's processes by program.
  setenv("TQV_BUILD_BIN", tqv::bench::BuildPrograms().c_str(), 0);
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
