// The difference list of 10,000 compare lines: the "cmp" stream read, the
// rows made and saved as text (rows/s), against a plain write of the same
// saved bytes in the same run; the ratio printed at the end is each run's
// rate to the plain write's. Aim: 10,000 rows within a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Qmtclient/DifferenceList.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/files.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/text/codepage.h"
#include "platform/testing/memory_storage.h"

namespace {

constexpr int kLines = 10000;

tqv::com::ComPtr<IStream> g_stream;
std::string g_saved;
std::string g_file;

// A compare text: a header every 50 lines, the rest differences.
std::string CompareText() {
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    if (i % 50 == 0) text += "Element " + std::to_string(i / 50) + "\r\n";
    else text += std::to_string(1000 + i) + "\t" + std::to_string(i) + ".0\t" + std::to_string(i + 1) + ".0\tParameter " +
                 std::to_string(i) + "\r\n";
  }
  return text;
}

void BM_LoadFillSave(benchmark::State& state) {
  for (auto _ : state) {
    g_stream->Seek(0, STREAM_SEEK_SET, nullptr);
    std::string text;
    std::vector<qmt::DifferenceRow> rows;
    if (!qmt::ReadCompareStream(g_stream.Get(), &text) || qmt::FillDifferenceRows(text, &rows) == 0 ||
        !tqv::fs::WriteFileAtomic(g_file, qmt::DifferenceRowsText(rows))) {
      state.SkipWithError("the list could not be made");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LoadFillSave)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  for (auto _ : state) {
    if (!tqv::fs::WriteFileAtomic(g_file, g_saved)) {
      state.SkipWithError("write failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_file = (machine.work() / "differences.txt").string();
  const std::u16string wide = tqv::text::AnsiToWide(CompareText());
  tqv::com::ComPtr<IStorage> storage = tqv::testing::MemoryStorage();
  if (!storage ||
      FAILED(storage->CreateStream(u"cmp", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, g_stream.Put()))) {
    std::fprintf(stderr, "difference_list_bench: no stream\n");
    return 1;
  }
  const std::uint32_t count = static_cast<std::uint32_t>((wide.size() + 1) * 2);
  g_stream->Write(&count, 4, nullptr);
  g_stream->Write(wide.c_str(), count, nullptr);
  std::string text;
  g_stream->Seek(0, STREAM_SEEK_SET, nullptr);
  std::vector<qmt::DifferenceRow> rows;
  qmt::ReadCompareStream(g_stream.Get(), &text);
  qmt::FillDifferenceRows(text, &rows);
  g_saved = qmt::DifferenceRowsText(rows);
  std::printf("Difference list: %d compare lines, %zu rows, %zu bytes saved\n", kLines, rows.size(), g_saved.size());
  tqv::bench::RateReporter reporter;
  const int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (code == 0) reporter.PrintRatesRelativeTo("BM_PlainWrite", "lines", "lines");
  g_stream = nullptr;
  return code;
}
