// The parameter tool client's print path on a synthetic terminal of 5,000
// parameters: SetData and Print through the in-process print object
// (Inkwell.so, registered and created by its class), against the engine
// alone driven directly on the same tree with the same settings, in the
// same run. Besides Google Benchmark's table it prints the object path's
// time as a ratio to the engine's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench/inkwell/synthetic_terminal.h"
#include "bench/support/bench_machine.h"
#include "bench/support/quiet_text_server.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "common/Reg.h"
#include "inkwell/HeaderInfo.h"
#include "inkwell/InkwellRegistration.h"
#include "inkwell/PrintJob.h"
#include "inkwell/PrinterSettings.h"
#include "inkwell/demo/storage_handover.h"
#include "inkwell/inkwell.h"
#include "outside/langserver/language_server.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/data_object.h"
#include "platform/fs/path.h"
#include "platform/print/print.h"

namespace {

using inkbench::ComPtr;

// Every iteration counts this many items, and MakeSyntheticTerminal needs a multiple of 100.
constexpr int kParameters = 5000;
const char* const kFolder = "C:\\Program Files\\Tqv\\Qmt\\Print";
// Prepare stores these paths in the registry; the engine benchmark uses the same layout and
// environment file directly.
const char* const kLayout = "C:\\Program Files\\Tqv\\Qmt\\Print\\PageLayout.ini";
const char* const kEnv = "C:\\Program Files\\Tqv\\Qmt\\Print\\QmtEnv.ini";

ComPtr<IStorage> g_tree;
ComPtr<IPrintObject> g_print;
// Borrowed from the registration object in main, which owns the server; cleared before that object
// goes out of scope.
ILanguageServer* g_texts = nullptr;

// Deletes the output file of the most recent finished job so files do not pile up; it needs a job
// to have just finished.
void RemoveLastJob() { std::filesystem::remove(tqv::print::FinishedJobs().back().file); }

void BM_ObjectSetDataAndPrint(benchmark::State& state) {
  ComPtr<IDataObject> data;
  // The data interface is fetched once, outside the timed loop.
  g_print->QueryInterface(IID_IDataObject, data.PutVoid());
  for (auto _ : state) {
    // With ||, Print is not called when handing over the tree fails.
    if (FAILED(inkwell::demo::HandStorage(data.Get(), g_tree.Get())) || FAILED(g_print->Print())) {
      state.SkipWithError("SetData or Print failed");
      return;
    }
    RemoveLastJob();
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_ObjectSetDataAndPrint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineDirect(benchmark::State& state) {
  // Settings, texts and printer mode are loaded once, untimed, so the loop measures only the
  // environment file and the print.
  inkwell::PrintOptions o;
  bool first = false;
  inkwell::LoadPrintSettings(o.choices, first);
  o.texts = g_texts;
  DEVMODEA mode;
  inkwell::LoadDevMode(mode);
  mode.dmDriverExtra = 0;
  for (auto _ : state) {
    // The environment file is rewritten from the tree and read back each iteration, so both paths
    // do that work.
    inkwell::WriteEnvironmentFile(g_tree.Get(), kEnv);
    o.environment = inkwell::EnvironmentValues::Read(kEnv);  // as the object's Print does
    HDC dc = CreateDCA("WINSPOOL", "PDF", "FILE:", &mode);
    HRESULT hr = inkwell::PrintOnPaper(g_tree.Get(), dc, kLayout, o);
    DeleteDC(dc);
    if (FAILED(hr)) {
      state.SkipWithError("PrintOnPaper failed");
      return;
    }
    RemoveLastJob();
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_EngineDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

bool Prepare() {
  auto folder = tqv::fs::ToNative(kFolder);
  std::filesystem::create_directories(*folder);
  for (const char* f : {"PageLayout.ini", "QmtEnv.ini", "Logo.bmp"})
    std::filesystem::copy_file(inkbench::PrintShareDir() / f, std::filesystem::path(*folder) / f);
  CReg base;
  if (base.Create(inkwell::kQmtBaseKey) != 0) return false;
  base.SetString(kEnv, "EnvironmentPath");
  base.SetString(kLayout, "PagelayoutPath");
  base.SetString("en", "Language");
  base.SetString("C:\\texts.db", "ResourceDbPath");
  tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true);
  // The library is looked up in the bin folder next to the executable's folder: /x/bench/prog
  // gives /x/bin/<server file name>.
  const auto library = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
                       inkwell::kServerFileName;
  // With &&, no instance is created if registering the class fails.
  return SUCCEEDED(tqv::com::RegisterServerClass(inkwell::InkwellRegistration(library.string()))) &&
         SUCCEEDED(CoCreateInstance(CLSID_InkwellBase, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject,
                                    g_print.PutVoid()));
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  CoInitialize(nullptr);
  int code = 0;
  {
    // Every number has a short text.
    tqv::bench::QuietTextServerRegistration texts(u"Text");
    g_texts = texts.server();
    g_tree = inkbench::MakeSyntheticTerminal(kParameters);
    if (!Prepare()) {
      std::fprintf(stderr, "inkwell_object_bench: the print object could not be made\n");
      code = 1;
    } else {
      std::printf("Synthetic terminal: %d parameters\n", kParameters);
      tqv::bench::RateReporter reporter;
      code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
      if (code == 0) {
        const auto& s = reporter.secondsPerIteration();
        // The runs carry the /real_time suffix because both benchmarks use UseRealTime.
        auto object = s.find("BM_ObjectSetDataAndPrint/real_time"), engine = s.find("BM_EngineDirect/real_time");
        // Prints nothing when either run is missing or the engine's time is zero.
        if (object != s.end() && engine != s.end() && engine->second > 0)
          std::printf("Client's print path through the object: %.3fx the engine's time (aim: at most 1.1x)\n",
                      object->second / engine->second);
      }
    }
    // The references are released while the text server still exists and before CoUninitialize.
    g_print = nullptr;
    g_tree = nullptr;
    g_texts = nullptr;
  }
  CoUninitialize();
  return code;
}
