// Kelcom's six-bit codec of the graphics file: encoding a 10 MB file into
// download packets and decoding the terminal's 48-byte answer packets back,
// in MB/s, beside a plain copy of the same bytes in the same run (the
// ratios at the end; aim: above 200 MB/s, aim_at_least_bytes_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "kelcom/ZipCodec.h"
#include "outside/linkhub/graphics_file.h"

namespace {

// Shown only as a counter beside each measured rate (200e6 bytes/s, 200 on the MB/s scale printed
// at the end); a slower run is not failed or skipped.
constexpr double kAimBytesPerSecond = 200e6;

// 10 << 20 = 10,485,760 bytes; the decode benchmark also passes this as the length it expects
// back.
constexpr std::size_t kFileBytes = 10u << 20;

const std::string& File() {
  // Built once, on the first call, by a function-local static; the fixed seed 11 gives the same
  // bytes in every run, and each char keeps the low 8 bits of a 32-bit draw, so any byte value can
  // occur.
  static const std::string file = [] {
    std::mt19937 random(11);
    std::string s(kFileBytes, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
  }();
  return file;
}

// The terminal's answer texts for the file (made once, outside the clock).
const std::vector<std::string>& Answer() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    const std::string& f = File();
    // Cuts the file into kZipAnswerBytes slices and prefixes each text with the last digit of k,
    // which starts at 1 (texts begin '1'..'9', '0', '1', ...); with 48-byte slices, 10,485,760
    // bytes give 218,453 full slices and a 16-byte tail, which substr shortens without error.
    for (std::size_t at = 0, k = 1; at < f.size(); at += kelcom::kZipAnswerBytes, ++k)
      t.push_back(static_cast<char>('0' + k % 10) +
                  tqv::linkhub::GraphicsGroups(std::string_view(f).substr(at, kelcom::kZipAnswerBytes)));
    // One empty text is appended after all the slice texts and is passed to the decoder with them.
    t.emplace_back();
    return t;
  }();
  return texts;
}

void BM_PlainCopy(benchmark::State& state) {
  const std::string& file = File();
  std::string copy(file.size(), '\0');
  for (auto _ : state) {
    // DoNotOptimize and ClobberMemory keep the compiler from dropping the copy, so this rate is a
    // real copy of the same byte count.
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_Encode(benchmark::State& state) {
  const std::string& file = File();
  for (auto _ : state) {
    // A new packet list is built on each iteration, so its allocation is part of the measured
    // time.
    kelcom::ZipPacketList list = kelcom::EncodeZipBytes(file);
    benchmark::DoNotOptimize(list.text.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.counters["aim_at_least_bytes_per_second"] = kAimBytesPerSecond;
}

void BM_Decode(benchmark::State& state) {
  const std::vector<std::string>& texts = Answer();
  // Declared outside the loop and reused, so after the loop it holds the last iteration's result
  // for the check below.
  std::string out;
  for (auto _ : state) {
    if (kelcom::DecodeZipTexts(texts, kFileBytes, &out) != kelcom::ZipDecode::kOk) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once, after timing, so the 10 MB comparison is not in the measured time.
  if (out != File()) state.SkipWithError("the decoded bytes differ");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  state.counters["aim_at_least_bytes_per_second"] = kAimBytesPerSecond;
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Builds both inputs before any benchmark runs, so their construction is not counted in the
  // first benchmark's time.
  File();
  Answer();
  tqv::bench::RateReporter reporter;
  int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (code == 0) {
    const auto& rates = reporter.rates();
    auto copy = rates.find("BM_PlainCopy");
    // Ratios are printed only when the copy's rate is present and positive, which also keeps the
    // division below away from zero.
    if (copy != rates.end() && copy->second > 0) {
      std::printf("\n10 MB file, plain copy %.0f MB/s:\n", copy->second / 1e6);
      for (const char* name : {"BM_Encode", "BM_Decode"}) {
        auto it = rates.find(name);
        if (it == rates.end()) continue;
        // name + 3 skips the "BM_" prefix; e.g. an encode rate of 300e6 against a copy rate of
        // 6000e6 prints "Encode 300 MB/s (0.050x the copy's rate)".
        std::printf("  %-10s %8.0f MB/s  (%.3fx the copy's rate)\n", name + 3, it->second / 1e6, it->second / copy->second);
      }
    }
  }
  return code;
}
