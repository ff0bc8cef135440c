// The client's element retrieval and packing on a synthetic module of 5,000
// parameters (built by the module generator in a machine of its own), with
// the module object in this process. GetElement (selection type 6 of the
// whole terminal: select, fetch the block, a fresh root storage, the block
// copied into it) is measured against the module's own GetData of the same
// block; the ratio printed at the end is the client's rate to the module's.
// Compress and Decompress (the instance packed into a .zpt file and taken
// back through the module) print megabytes per second of the file.
// InstanceWindowHold: what the one-window-per-instance rule adds to an Open
// (the hold taken and the window's handle written) against
// the instance's open and close in one module object, which every Open does
// twice besides its tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Qmtclient/InstanceWindowHold.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "bench/module_tree/synthetic_instance.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

constexpr int kParameters = 5000;

qmt::CQmtDialog* g_dialog = nullptr;
ComPtr<IQmdRun> g_module;  // a module object of its own, for the baseline
std::string g_zpt;
double g_zptBytes = 0;

void BM_ModuleGetData(benchmark::State& state) {
  ComPtr<IDataObject> data;
  g_module->QueryInterface(IID_IDataObject, data.PutVoid());
  for (auto _ : state) {
    g_module->SelectData(qmt::kSelParameters, Bstr(u"B1").Get(), qmt::kWholeInstance);
    if (FAILED(tqv::bench::FetchBlock(data.Get()))) {
      state.SkipWithError("GetData failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_ModuleGetData)->Unit(benchmark::kMillisecond);

void BM_ClientGetElement(benchmark::State& state) {
  const std::u16string instance = u"B1";
  for (auto _ : state) {
    if (FAILED(g_dialog->GetElement(qmt::kSelParameters, &instance, qmt::kWholeInstance))) {
      state.SkipWithError("GetElement failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_ClientGetElement)->Unit(benchmark::kMillisecond);

void BM_Compress(benchmark::State& state) {
  for (auto _ : state) {
    if (FAILED(g_dialog->Session().CompressParameters(g_zpt))) {
      state.SkipWithError("Compress failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_zptBytes));
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
  for (auto _ : state) {
    if (FAILED(g_dialog->Session().DecompressParameters(g_zpt))) {
      state.SkipWithError("Decompress failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_zptBytes));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_InstanceWindowHold(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string folder = g_dialog->Session().TempFolder();
  std::vector<double> hold, open;
  for (auto _ : state) {
    for (int round = 0; round < 50; ++round) {
      auto start = Clock::now();
      {
        // What Open pays: the hold taken and the window's handle written;
        // the window's end gives it up.
        qmt::CInstanceWindowHold h;
        HWND holder = nullptr;
        DWORD error = 0;
        if (h.Take(folder, u"B1", &holder, &error) != qmt::CInstanceWindowHold::Result::kHeld)
          return state.SkipWithError("the hold was not had");
        h.Publish(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(131074)));
        hold.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
      start = Clock::now();
      g_module->Close();
      if (FAILED(g_module->Open(Bstr(u"B1").Get(), Bstr(u"").Get()))) return state.SkipWithError("Open failed");
      open.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetIterationTime(MedianOf(hold) * 50);
  }
  state.counters["figure_us"] = MedianOf(hold) * 1e6;
  state.counters["reference_us"] = MedianOf(open) * 1e6;
  state.counters["ratio"] = MedianOf(hold) / MedianOf(open);
  state.counters["aim"] = 0.05;
}
BENCHMARK(BM_InstanceWindowHold)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  // The module's packing questions are answered without a person.
  setenv("TQV_MSGBOX_ANSWER", "yes", 1);
  int code = 0;
  CoInitialize(nullptr);
  {
    tqv::bench::SyntheticModuleClasses classes(true);
    HRESULT hr = E_FAIL;
    std::unique_ptr<qmt::ClientSession> session;
    std::unique_ptr<qmt::CQmtDialog> dialog;
    if (tqv::bench::PrepareSyntheticInstance(kParameters)) {
      session = std::make_unique<qmt::ClientSession>();
      dialog = std::make_unique<qmt::CQmtDialog>(*session);
      g_dialog = dialog.get();
      g_zpt = (machine.work() / "B1.zpt").string();
      if (SUCCEEDED(hr = CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdRun,
                                          g_module.PutVoid())) &&
          SUCCEEDED(hr = g_module->Open(Bstr(u"B1").Get(), Bstr(u"").Get())) &&
          SUCCEEDED(hr = session->Compress(Bstr(u"B1").Get(), Bstr(u"Synth").Get(), Bstr::FromAnsi(g_zpt).Get(), 1)))
        g_zptBytes = static_cast<double>(std::filesystem::file_size(g_zpt));
    }
    if (FAILED(hr) || g_zptBytes == 0) {
      std::fprintf(stderr, "qmtclient_bench: the synthetic instance could not be prepared (0x%08X)\n", unsigned(hr));
      code = 1;
    } else {
      std::printf("Whole tree: %d parameters; packed instance: %.0f bytes\n", kParameters, g_zptBytes);
      tqv::bench::RateReporter reporter;
      code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
      if (code == 0) reporter.PrintRatesRelativeTo("BM_ModuleGetData", "parameters", "parameters");
    }
    g_dialog = nullptr;
    dialog.reset();
    session.reset();
    if (g_module) g_module->Close();
    g_module = nullptr;
  }
  CoUninitialize();
  return code;
}
