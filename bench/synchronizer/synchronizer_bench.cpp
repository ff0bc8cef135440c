// The synchronizer's Run on an instance of a synthetic module of 5,000
// parameters whose value file holds a tenth of its values outside their
// range (the object, the window and the module database in this process;
// the text server a quiet stand-in), and in the same run a plain
// line-by-line copy of the same value file. Prints lines per second of both
// and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/quiet_text_server.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "outside/vkx700-module/module_folder.h"
#include "platform/com/apartment.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/text/textfile.h"
#include "platform/ui/ui.h"
#include "synchronizer/InstancePaths.h"
#include "synchronizer/QMTSynchronizerObject.h"
#include "synchronizer/SynchronizerWindow.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

constexpr int kParameters = 5000;
constexpr const char* kValueFile = "C:\\Tool\\Instances\\B1\\B1.dat";
constexpr const char* kCopyFile = "C:\\Tool\\Instances\\B1\\copy.dat";

std::string g_values;  // the value file as each iteration starts with it
size_t g_lines = 0;

void SetString(const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// The module, the registry values and the instance B1: the template values
// with every tenth parameter's first group out of its range.
void MakeInstance() {
  const tqv::prd::Model model = tqv::module::MakeSyntheticModel(kParameters);
  tqv::module::WriteModuleFolder(model, "Synth", "C:\\Tool\\Modules\\Synth");
  SetString(synchronizer::kQmtBaseKey, "ResourceDbPath", "C:\\Tool\\texts.db");
  SetString(synchronizer::kQmtBaseKey, "EnvironmentPath", "C:\\Tool\\Print\\env.ini");
  SetString(synchronizer::kQmtBaseKey, "InstanceDir", "C:\\Tool\\");
  SetString(std::string(synchronizer::kInstancesKey) + "B1", "Module", "Synth");
  std::vector<std::string> lines = tqv::text::SplitLines(tqv::module::TemplateValues(model, "Synth", false));
  for (size_t i = 1; i < lines.size(); i += 10) {
    const size_t tab = lines[i].find('\t');
    const size_t next = lines[i].find('\t', tab + 1);
    const bool text = lines[i].compare(tab + 1, next - tab - 1, "text") == 0;
    lines[i].replace(tab + 1, next - tab - 1, text ? "a text far longer than sixteen" : "-5");
  }
  g_values = tqv::text::JoinLines(lines);
  g_lines = lines.size();
  tqv::fs::MakeFolders(*tqv::fs::ToNative("C:\\Tool\\Instances\\B1"));
  tqv::fs::WriteFileAtomic("C:\\Tool\\Instances\\B1\\B1.opt", tqv::module::TemplateOptions(model, "Synth"));
}

void BM_SynchronizerRun(benchmark::State& state) {
  auto factory = ComPtr<IClassFactory>::Adopt(synchronizer::NewSynchronizerFactory());
  for (auto _ : state) {
    state.PauseTiming();
    tqv::fs::WriteFileAtomic(kValueFile, g_values);
    ComPtr<_clsQMTSynchronizer> sync;
    factory->CreateInstance(nullptr, IID__clsQMTSynchronizer, sync.PutVoid());
    state.ResumeTiming();
    LONG result = -1;
    if (FAILED(sync->Run(Bstr(u"B1").Get(), &result))) state.SkipWithError("Run failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_lines));
}
BENCHMARK(BM_SynchronizerRun)->Unit(benchmark::kMillisecond);

// The baseline: the same file read and written line by line.
void BM_PlainCopy(benchmark::State& state) {
  tqv::fs::WriteFileAtomic(kValueFile, g_values);
  for (auto _ : state) {
    std::string data;
    tqv::fs::ReadFileBytes(kValueFile, data);
    FILE* out = tqv::fs::OpenFile(kCopyFile, "wb");
    for (const std::string& line : tqv::text::SplitLines(data)) {
      std::fwrite(line.data(), 1, line.size(), out);
      std::fwrite("\r\n", 1, 2, out);
    }
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_lines));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  CoInitialize(nullptr);
  int code = 0;
  try {
    MakeInstance();
    tqv::bench::QuietTextServerRegistration texts(u"Text");
    synchronizer::SynchronizerWindow::Get().SetExitAction([] {});
    tqv::bench::RateReporter reporter;
    code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
    if (code == 0) reporter.PrintRatesRelativeTo("BM_PlainCopy", "lines", "lines");
    if (synchronizer::SynchronizerWindow::Get().IsOpen()) DestroyWindow(synchronizer::SynchronizerWindow::Get().hwnd());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "synchronizer_bench: %s\n", e.what());
    code = 1;
  }
  CoUninitialize();
  return code;
}
