// The parameter database object on a synthetic module of 5,000 parameters
// (built by the module generator in a machine of its own): opening the
// database, definition rows one parameter at a time, list queries of 1,000
// ids and the walk over the whole terminal that a whole-terminal tree makes.
// Besides Google Benchmark's table it prints each rate as a ratio to the
// single-parameter query measured in the same run.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "outside/paramdb/param_database_object.h"
#include "outside/vkx700-module/module_folder.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"
#include "platform/text/codepage.h"

namespace {

using tqv::com::Bstr;
using tqv::com::Variant;

constexpr int kParameters = 5000;
const char16_t kPath[] = u"C:\\Modules\\Synth\\Synth.prd";

std::u16string Id(long n) { return tqv::text::AnsiToWide(std::to_string(n)); }

tqv::com::ComPtr<IParamDatabase> OpenDb() {
  tqv::com::ComPtr<IParamDatabase> db;
  auto f = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::paramdb::NewParamDatabaseFactory());
  f->CreateInstance(nullptr, IID_IParamDatabase, db.PutVoid());
  db->DbOpen(Bstr(kPath).Get(), Bstr(u"en").Get(), Bstr(u"").Get());
  return db;
}

void BM_DbOpen(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OpenDb());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbOpen)->Unit(benchmark::kMillisecond);

// One parameter's definition rows (the module asks this for every parameter
// it shows).
void BM_DefinitionRows(benchmark::State& state) {
  auto db = OpenDb();
  long i = 0;
  for (auto _ : state) {
    Variant v;
    db->DbSetInfo(5, Bstr(Id(100000 + (i++ % kParameters))).Get(), v.Put());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DefinitionRows);

// The compare engine's list query: 1,000 ids at a time.
void BM_QueryList1000(benchmark::State& state) {
  auto db = OpenDb();
  std::vector<std::u16string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(Id(100000 + i * 5));
  SAFEARRAY* a = tqv::com::MakeBstrVector(ids.data(), ids.size());
  for (auto _ : state) {
    Variant v;
    db->DbQueryList(21, a, 1000, v.Put());
  }
  SafeArrayDestroy(a);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_QueryList1000);

// The whole terminal: children of every element, parameter lists of every
// leaf and the definition rows of every parameter.
void BM_WholeTerminalWalk(benchmark::State& state) {
  auto db = OpenDb();
  long params = 0;
  std::function<void(const std::u16string&)> walk = [&](const std::u16string& id) {
    Variant kids;
    db->DbQuery(0, 0, Bstr(id).Get(), kids.Put());
    if (kids.vt == VT_NULL) {
      Variant list;
      db->DbQuery(2, 0, Bstr(id).Get(), list.Put());
      if (list.vt != (VT_ARRAY | VT_BSTR)) return;
      LONG hi = -1;
      SafeArrayGetUBound(list.parray, 2, &hi);
      for (LONG r = 0; r <= hi; ++r) {
        LONG idx[2] = {0, r};
        BSTR p = nullptr;
        SafeArrayGetElement(list.parray, idx, &p);
        Variant rows;
        db->DbSetInfo(5, p, rows.Put());
        SysFreeString(p);
        ++params;
      }
      return;
    }
    if (kids.vt == VT_BSTR) return walk(std::u16string(tqv::com::BstrView(kids.bstrVal)));
    LONG hi = -1;
    SafeArrayGetUBound(kids.parray, 1, &hi);
    for (LONG i = 0; i <= hi; ++i) {
      BSTR k = nullptr;
      SafeArrayGetElement(kids.parray, &i, &k);
      std::u16string kid(tqv::com::BstrView(k));
      SysFreeString(k);
      walk(kid);
    }
  };
  for (auto _ : state) walk(u"0");
  state.SetItemsProcessed(params);
}
BENCHMARK(BM_WholeTerminalWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  try {
    tqv::module::WriteModuleFolder(tqv::module::MakeSyntheticModel(kParameters), "Synth", "C:\\Modules\\Synth");
    tqv::bench::RateReporter reporter;
    if (int code = tqv::bench::RunBenchmarks(argc, argv, &reporter)) return code;
    reporter.PrintRatesRelativeTo("BM_DefinitionRows", "parameters", "items");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paramdb_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
