// The module object on a synthetic module of 5,000 parameters (built by the
// module generator in a machine of its own): the whole terminal's tree with
// parameters (selection type 6, amount 101) fetched as a storage and as a
// block in global memory. Besides Google Benchmark's table it prints the
// parameters per second of each form as a ratio to the storage form's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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

// Size given to the generator; the rates use g_parameters, counted back from the fetched tree, not
// this constant.
constexpr int kParameters = 5000;

// Set in main before any benchmark runs and cleared after they end; Fetch and both benchmarks
// depend on it.
ComPtr<IQmdRun> g_run;
// Counted once from a storage fetch before benchmarking; zero is treated in main as a failed
// setup.
long g_parameters = 0;

// Queries IDataObject on every call, so the QueryInterface is inside the timed loop; on success
// the caller owns m and must release it.
HRESULT Fetch(DWORD tymed, STGMEDIUM& m) {
  ComPtr<IDataObject> data;
  g_run->QueryInterface(IID_IDataObject, data.PutVoid());
  FORMATETC f;
  f.cfFormat = 1;
  f.lindex = -1;
  f.tymed = tymed;
  return data->GetData(&f, &m);
}

// Counts recursively: sub-storages are descended into, and every stream is counted except those
// named Info and Contains; e.g. streams Info, A, B plus a sub-storage holding Contains and C give
// 3. A level that cannot be enumerated adds 0.
long CountParameters(IStorage* s) {
  long n = 0;
  ComPtr<IEnumSTATSTG> e;
  if (FAILED(s->EnumElements(0, nullptr, 0, e.Put()))) return 0;
  STATSTG st{};
  ULONG got = 0;
  // Stops on any result other than S_OK with exactly one element returned, so S_FALSE at the end
  // stops it.
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    // The name is copied before pwcsName is freed, because the copy is still needed for the
    // comparisons and OpenStorage below.
    std::u16string name(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STORAGE) {
      ComPtr<IStorage> sub;
      // A sub-storage that fails to open adds nothing to the count.
      if (SUCCEEDED(s->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put())))
        n += CountParameters(sub.Get());
    } else if (name != u"Info" && name != u"Contains") {
      ++n;
    }
  }
  return n;
}

void BM_WholeTreeAsStorage(benchmark::State& state) {
  for (auto _ : state) {
    STGMEDIUM m;
    if (FAILED(Fetch(TYMED_ISTORAGE, m))) {
      state.SkipWithError("GetData failed");
      return;
    }
    // Releasing the medium is inside the loop, so its cost is counted along with GetData's.
    ReleaseStgMedium(&m);
  }
  // Items are iterations times the counted parameters, so the reported rate is parameters per
  // second.
  state.SetItemsProcessed(state.iterations() * g_parameters);
}
BENCHMARK(BM_WholeTreeAsStorage)->Unit(benchmark::kMillisecond);

void BM_WholeTreeAsBlock(benchmark::State& state) {
  for (auto _ : state) {
    STGMEDIUM m;
    // The same selection as the storage form, fetched as a global-memory block instead.
    if (FAILED(Fetch(TYMED_HGLOBAL, m))) {
      state.SkipWithError("GetData failed");
      return;
    }
    ReleaseStgMedium(&m);
  }
  state.SetItemsProcessed(state.iterations() * g_parameters);
}
BENCHMARK(BM_WholeTreeAsBlock)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Constructed first, so it outlives the COM teardown and the module objects below.
  tqv::bench::BenchMachine machine;
  int code = 0;
  CoInitialize(nullptr);
  {
    // false: the module object's class is not registered here; the object is made directly through
    // Create below.
    tqv::bench::SyntheticModuleClasses classes(false);
    HRESULT hr = E_FAIL;
    // hr keeps the result of the last step tried; each failure stops the later steps, and a failed
    // PrepareSyntheticInstance leaves E_FAIL.
    if (tqv::bench::PrepareSyntheticInstance(kParameters) && SUCCEEDED(hr = qmd::CQmdVkx700Obj::Create<qmd::CQmdVkx700Obj>(nullptr, IID_IQmdRun, g_run.PutVoid())) &&
        SUCCEEDED(hr = g_run->Open(Bstr(u"B1"), Bstr(u""))) &&
        SUCCEEDED(hr = g_run->SelectData(6, Bstr(u"B1"), 101))) {
      STGMEDIUM m;
      if (SUCCEEDED(hr = Fetch(TYMED_ISTORAGE, m))) {
        g_parameters = CountParameters(m.pstg);
        ReleaseStgMedium(&m);
      }
    }
    // An empty tree also counts as a failure even when every call succeeded.
    if (FAILED(hr) || g_parameters == 0) {
      tqv::com::ErrorDetails d;
      std::string why = tqv::com::TakeErrorDetails(&d) ? Bstr(d.description).Ansi() : std::string();
      std::fprintf(stderr, "module_tree_bench: the synthetic instance could not be opened (0x%08X) %s\n", unsigned(hr),
                   why.c_str());
      code = 1;
    } else {
      std::printf("Whole tree: %ld parameters\n", g_parameters);
      tqv::bench::RateReporter reporter;
      code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
      // Prints each form's parameters per second as a ratio to the storage form's.
      if (code == 0) reporter.PrintRatesRelativeTo("BM_WholeTreeAsStorage", "parameters", "parameters");
    }
    // Closing and releasing inside this block happens before the classes' destructor revokes their
    // registrations and before CoUninitialize.
    if (g_run) g_run->Close();
    g_run = nullptr;
  }
  CoUninitialize();
  return code;
}
