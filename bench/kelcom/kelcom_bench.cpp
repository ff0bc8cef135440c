// Kelcom's DOWNLOAD and UPLOAD of a unit with 5,000 codes in 20 functions
// against the Linkhub program, beside the same transfers by a minimal client
// that hands Linkhub the same request storages (built before the clock
// runs) and waits for each CommReady: how much Kelcom's own work (the
// project files, the registry, building the storages, the Values.ins files)
// adds to the transfer itself. Each row is the median of rounds in which
// Kelcom and the minimal client take turns (figure_ms, reference_ms and the
// median of the rounds' ratios, Kelcom's time over the minimal client's);
// aims: DOWNLOAD at most 1.5, UPLOAD at most 1.0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "kelcom/DownloadCommand.h"
#include "kelcom/SetupCommand.h"
#include "kelcom/TransferStorage.h"
#include "kelcom/UploadCommand.h"
#include "outside/linkhub/class_registration.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch_impl.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/profile/profile.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/text/numbers.h"

namespace {

namespace fs = std::filesystem;
using tqv::com::ComPtr;

constexpr int kFunctions = 20;
constexpr int kCodesPerFunction = 250;
constexpr int kCodes = kFunctions * kCodesPerFunction;
constexpr char kUnit[] = "C:\\Bench\\Project\\u001";
constexpr int kRounds = 9;
constexpr double kDownloadAim = 1.5;
constexpr double kUploadAim = 1.0;

fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

bool Put(const std::string& path, const std::string& text) { return tqv::fs::WriteFileAtomic(path, text); }

std::string Code(int f, int c) { return std::to_string(10 + f) + "V" + std::to_string(c + 1); }

// The tool's folder, a module with 20 function types of 250 codes each, and
// a project with one unit holding a value for every code.
void WriteUnit() {
  fs::create_directories(*tqv::fs::ToNative("C:\\Bench\\Modules\\BENCH"));
  for (int f = 0; f < kFunctions; ++f)
    fs::create_directories(*tqv::fs::ToNative(std::string(kUnit) + "\\F" + std::to_string(f)));
  WriteProfileStringA("KRT731", "KRT731_DIRECTORY", "C:\\Bench");
  Put("C:\\Bench\\nxw.ini", "[MODULES]\r\nMODULES_DIRECTORY=C:\\Bench\\Modules\r\n");
  Put("C:\\Bench\\Modules\\BENCH\\Krt-Flag.cnf", "UNIT : \"BENCH\"\n");
  Put("C:\\Bench\\Modules\\BENCH\\ldtrm1.lst", "BENCH\n");
  std::string lst, choices = std::to_string(kFunctions) + " u001\n";
  for (int f = 0; f < kFunctions; ++f) {
    const std::string type = "T" + std::to_string(f);
    lst += type + "\n";
    choices += "F" + std::to_string(f) + ",BENCH " + type + " Function " + std::to_string(f) + "\n";
    std::string commands, values;
    for (int c = 0; c < kCodesPerFunction; ++c) {
      commands += "COMMAND\n  CODE \"" + Code(f, c) + "\"\n  ACCESS \"RW\"\nEND\n";
      values += std::to_string(10 + f) + "\tV" + std::to_string(c + 1) + "\t" + std::to_string(c * 0.25) + "\n";
    }
    Put("C:\\Bench\\Modules\\BENCH\\" + type + ".cnf", commands);
    Put(std::string(kUnit) + "\\F" + std::to_string(f) + "\\values.val", values);
  }
  Put("C:\\Bench\\Modules\\BENCH\\ldtrm2.lst", lst);
  Put(std::string(kUnit) + "\\choices.dsc", choices);
  Put("C:\\Bench\\Project\\project.tre", "u001\nBench unit\n\tUNIT\tU0001\n");
}

class Sink : public tqv::com::Object<tqv::com::DispatchImpl<ILinkhubEvents>> {
 public:
  HRESULT CommReady() override {
    busy = false;
    return S_OK;
  }
  bool busy = false;
};

struct World {
  tqv::bench::BenchMachine machine;
  ComPtr<ILinkhub> keep;  // keeps the server up between the runs
  HWND frame = nullptr;
  std::string instance;
  std::vector<ComPtr<IStorage>> writes, reads;
};
World* g = nullptr;

void Wait(Sink* sink) {
  while (sink->busy) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (sink->busy) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// One transfer of the prepared storages, as a minimal client makes it.
void MinimalTransfer(const std::vector<ComPtr<IStorage>>& requests, bool read) {
  ComPtr<ILinkhub> hub;
  CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, hub.PutVoid());
  ComPtr<IDataObject> data;
  hub.As(IID_IDataObject, data);
  ComPtr<IConnectionPointContainer> container;
  hub.As(IID_IConnectionPointContainer, container);
  ComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_ILinkhubEvents, point.Put());
  ComPtr<Sink> sink(new Sink);
  DWORD cookie = 0;
  point->Advise(static_cast<ILinkhubEvents*>(sink.Get()), &cookie);
  tqv::com::Bstr id = tqv::com::Bstr::FromAnsi(g->instance);
  sink->busy = true;
  hub->Connect(id);
  Wait(sink.Get());
  hub->NrofPackets(kCodes);
  FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
  for (const auto& request : requests) {
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTORAGE;
    medium.pstg = request.Get();
    data->SetData(&format, &medium, FALSE);
    sink->busy = true;
    if (read) {
      hub->Read();
      Wait(sink.Get());
      STGMEDIUM answer{};
      if (SUCCEEDED(data->GetData(&format, &answer))) ReleaseStgMedium(&answer);
    } else {
      hub->Write();
      Wait(sink.Get());
    }
  }
  hub->DisConnect(id);
  point->Unadvise(cookie);
}

kelcom::Arguments Args(const char* verb) { return {"Kelcom", kUnit, verb}; }

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// One run of the verb by Kelcom: its seconds, or -1 when it failed.
template <class Command>
double KelcomRun(const char* verb) {
  const auto start = Clock::now();
  Command command(Args(verb));
  command.Run(g->frame);
  return command.HasError() ? -1 : Seconds(start);
}

double MinimalRun(const std::vector<ComPtr<IStorage>>& requests, bool read) {
  const auto start = Clock::now();
  MinimalTransfer(requests, read);
  return Seconds(start);
}

// Rounds of the verb by Kelcom and of the same requests by the minimal
// client, in turns.
template <class Command>
void InTurns(benchmark::State& state, const char* verb, const std::vector<ComPtr<IStorage>>& requests, bool read,
             double aim) {
  tqv::bench::PairedRuns runs;
  for (auto _ : state) {
    if (!tqv::bench::RunInTurns(
            kRounds, [verb] { return KelcomRun<Command>(verb); },
            [&requests, read] { return MinimalRun(requests, read); }, runs))
      return state.SkipWithError("the transfer failed");
    state.SetIterationTime(tqv::bench::Median(runs.figure));
  }
  runs.Report(state, "ms", 1000);
  state.counters["aim"] = aim;
  state.counters["codes_per_s"] = kCodes / tqv::bench::Median(runs.figure);
}

void BM_Download(benchmark::State& state) {
  InTurns<kelcom::CDownloadCommand>(state, "DOWNLOAD", g->writes, false, kDownloadAim);
}
BENCHMARK(BM_Download)->Name("Download")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Upload(benchmark::State& state) {
  InTurns<kelcom::CUploadCommand>(state, "UPLOAD", g->reads, true, kUploadAim);
}
BENCHMARK(BM_Upload)->Name("Upload")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

bool SetUpWorld() {
  g = new World;
  WriteUnit();
  if (FAILED(tqv::com::RegisterServerClass(
          tqv::linkhub::LinkhubRegistration((BinDir() / tqv::linkhub::kServerProgramName).string()))))
    return false;
  if (FAILED(CoInitialize(nullptr))) return false;
  if (FAILED(CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, g->keep.PutVoid())))
    return false;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "KelcomBenchFrame";
  RegisterClassA(&wc);
  g->frame = CreateWindowExA(0, "KelcomBenchFrame", "frame", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  {
    kelcom::CSetupCommand setup(Args("SETUP"));  // registers the unit
    if (setup.HasError()) return false;
    g->instance = setup.InstanceId().Ansi();
  }
  // The requests Kelcom sends, built once for the minimal client.
  for (int f = 0; f < kFunctions; ++f) {
    kelcom::RequestSpec write{{}, {}, true}, read{{}, {}, false};
    for (int c = 0; c < kCodesPerFunction; ++c) {
      write.codes.push_back(Code(f, c));
      write.packets.push_back("\n0\n" + std::to_string(c * 0.25));
      read.codes.push_back(Code(f, c));
    }
    g->writes.push_back(kelcom::BuildRequestStorage(write, false).storage);
    g->reads.push_back(kelcom::BuildRequestStorage(read, false).storage);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!SetUpWorld()) {
    std::fprintf(stderr, "kelcom_bench: cannot set up the unit or reach Linkhub\n");
    return 1;
  }
  int code = tqv::bench::RunBenchmarks(argc, argv);
  g->keep.Reset();
  DestroyWindow(g->frame);
  CoUninitialize();
  delete g;  // removes the machine
  return code;
}
