// Kelcom's DOWNLOAD and UPLOAD of a unit with 5,000 codes in 20 functions
// against the Linkhub program, in codes per second, and the same transfers
// by a minimal client that hands Linkhub the same request storages (built
// before the clock runs) and waits for each CommReady: how much Kelcom's own
// work (the project files, the registry, building the storages, Values.ins)
// adds to the transfer itself. The ratios at the end are Kelcom's time over
// the minimal client's (aim: at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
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

void BM_KelcomDownload(benchmark::State& state) {
  for (auto _ : state) {
    kelcom::CDownloadCommand command(Args("DOWNLOAD"));
    command.Run(g->frame);
    if (command.HasError()) state.SkipWithError("the download failed");
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_KelcomDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalDownload(benchmark::State& state) {
  for (auto _ : state) MinimalTransfer(g->writes, false);
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_MinimalDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KelcomUpload(benchmark::State& state) {
  for (auto _ : state) {
    kelcom::CUploadCommand command(Args("UPLOAD"));
    command.Run(g->frame);
    if (command.HasError()) state.SkipWithError("the upload failed");
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_KelcomUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalUpload(benchmark::State& state) {
  for (auto _ : state) MinimalTransfer(g->reads, true);
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_MinimalUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void PrintRatio(const tqv::bench::RateReporter& r, const char* verb, const std::string& kelcom, const std::string& minimal) {
  auto k = r.rates().find(kelcom);
  auto m = r.rates().find(minimal);
  if (k == r.rates().end() || m == r.rates().end() || k->second <= 0) return;
  std::printf("%-8s Kelcom %8.0f codes/s, minimal client %8.0f codes/s: Kelcom takes %.2fx the minimal client's time\n",
              verb, k->second, m->second, m->second / k->second);
}

}  // namespace

int main(int argc, char** argv) {
  if (!SetUpWorld()) {
    std::fprintf(stderr, "kelcom_bench: cannot set up the unit or reach Linkhub\n");
    return 1;
  }
  tqv::bench::RateReporter reporter;
  int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (code == 0) {
    std::printf("\n");
    PrintRatio(reporter, "DOWNLOAD", "BM_KelcomDownload/real_time", "BM_MinimalDownload/real_time");
    PrintRatio(reporter, "UPLOAD", "BM_KelcomUpload/real_time", "BM_MinimalUpload/real_time");
  }
  g->keep.Reset();
  DestroyWindow(g->frame);
  CoUninitialize();
  delete g;  // removes the machine
  return code;
}
