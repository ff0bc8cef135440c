// Runs Bundlex's job kind 3 in-process on a generated BINARY COMTRADE
// recording (200 MB by default, BUNDLEX_BENCH_MB to change) in a temporary
// folder. Each round converts a fresh copy of the data file, until the data
// file it replaced is freed (the closing thread done, as Bundlex's end
// waits for it), and then writes as many bytes as the conversion wrote into
// a new file of the same folder, with plain 1 MiB write() calls from a
// buffer made beforehand (what any program that has its bytes at hand must
// do at least), and then removes another copy of the data file, which
// frees it (removed, not renamed over: on ext4 a rename over a file starts
// the writing out of the new file's delayed blocks, which the job, whose
// text has its room reserved, never meets); the page cache is written back
// before each of the two. figure_ms and
// reference_ms are the medians of BUNDLEX_BENCH_RUNS (5) rounds, ratio the
// median of the rounds' ratios; aim is the ratio the conversion is held to.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "bundlex/job.h"
#include "platform/fs/background_close.h"

namespace fsys = std::filesystem;

namespace {

constexpr int kAnalogue = 12;
constexpr int kDigital = 32;
constexpr double kAim = 1.2;

fsys::path g_dir;

void Write(const fsys::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

int Rounds() {
  const char* v = std::getenv("BUNDLEX_BENCH_RUNS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 5;
}

// Writes the recording and the job file once.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string cfg = "BENCH,1,1999\r\n" + std::to_string(kAnalogue + kDigital) + "," + std::to_string(kAnalogue) + "A," +
                    std::to_string(kDigital) + "D\r\n";
  for (int a = 1; a <= kAnalogue; ++a) cfg += std::to_string(a) + ",U" + std::to_string(a) + ",,,kV,0.01,0,0,-32767,32767\r\n";
  for (int d = 1; d <= kDigital; ++d) cfg += std::to_string(d) + ",D" + std::to_string(d) + ",,,0\r\n";
  const char* mb = std::getenv("BUNDLEX_BENCH_MB");
  const std::uintmax_t target = std::uintmax_t(mb ? std::atoi(mb) : 200) << 20;
  const size_t record = 8 + 2 * kAnalogue + 2 * (kDigital / 16);
  const std::uintmax_t records = target / record;
  cfg += "50\r\n1\r\n1000," + std::to_string(records) +
         "\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.100000\r\nBINARY\r\n1\r\n";
  Write(g_dir / "BENCH.CFG", cfg);
  std::ofstream out(g_dir / "master.dat", std::ios::binary);
  std::vector<char> chunk;
  chunk.reserve(record * 4096);
  for (std::uintmax_t i = 0; i < records; ++i) {
    auto put = [&](std::uint32_t v, int n) {
      for (int b = 0; b < n; ++b) chunk.push_back(char((v >> (8 * b)) & 0xFF));
    };
    put(std::uint32_t(i + 1), 4);
    put(std::uint32_t(i * 1000), 4);
    for (int a = 0; a < kAnalogue; ++a) put(std::uint32_t(std::int16_t((i * (a + 7)) % 60000 - 30000)), 2);
    for (int w = 0; w < kDigital / 16; ++w) put(std::uint32_t(i * 2654435761u >> (w * 7)), 2);
    if (chunk.size() >= record * 4096) {
      out.write(chunk.data(), std::streamsize(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), std::streamsize(chunk.size()));
  out.close();
  std::string job = "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\nZipMode=3\r\nZipFileName=" +
                    (g_dir / "BENCH.CFG").string() + "\r\nFileFilter=*.*\r\nSourceDir=Not used\r\nExtractDir=" +
                    g_dir.string() + "/\r\nTempDir=" + (g_dir / "Tmp").string() + "\r\n";
  Write(g_dir / "Bundlex.ini", job);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The reference: `bytes` bytes of `buffer` written into the new file
// `file` by write() calls of the buffer's size, closed, and the file
// `freed` removed (nothing holds it open: the removal frees it). Seconds
// taken, or a negative figure when the file could not be written.
double PlainWrite(const fsys::path& file, const fsys::path& freed, std::uintmax_t bytes,
                  const std::vector<char>& buffer) {
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = true;
  for (std::uintmax_t left = bytes; ok && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<std::uintmax_t>(left, buffer.size()));
    const ssize_t wrote = ::write(fd, buffer.data(), n);
    ok = wrote > 0;
    if (ok) left -= static_cast<std::uintmax_t>(wrote);
  }
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::unlink(freed.c_str()) == 0;
  return ok ? Seconds(t0) : -1;
}

using tqv::bench::Median;

void BM_Kind3BinaryToAscii(benchmark::State& state) {
  Setup();
  bundlex::JobEnvironment env;
  env.word = "ZTX";
  env.programDir = g_dir.string();
  const std::vector<char> buffer(std::size_t{1} << 20, '7');
  std::vector<double> figure, reference, ratio;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      fsys::copy_file(g_dir / "master.dat", g_dir / "BENCH.DAT", fsys::copy_options::overwrite_existing);
      // Each timed part starts with nothing waiting to be written back: at
      // these sizes the one that finds the other's bytes still dirty is held
      // back by the kernel's write throttling.
      ::sync();
      const auto t0 = std::chrono::steady_clock::now();
      if (bundlex::RunJob(env) != "OK") return state.SkipWithError("the job failed (see Bundlex.log)");
      // The job hands the last close of the data file it replaced to the
      // program's closing thread, and the program's end waits for it.
      tqv::fs::FinishBackgroundCloses();
      const double converted = Seconds(t0);
      fsys::copy_file(g_dir / "master.dat", g_dir / "freed.dat", fsys::copy_options::overwrite_existing);
      ::sync();
      const double written =
          PlainWrite(g_dir / "plain.dat", g_dir / "freed.dat", fsys::file_size(g_dir / "BENCH.DAT"), buffer);
      fsys::remove(g_dir / "plain.dat");
      if (written <= 0) return state.SkipWithError("the plain writer failed");
      figure.push_back(converted);
      reference.push_back(written);
      ratio.push_back(converted / written);
    }
    state.SetIterationTime(Median(figure));
  }
  state.counters["figure_ms"] = Median(figure) * 1000;
  state.counters["reference_ms"] = Median(reference) * 1000;
  state.counters["ratio"] = Median(ratio);
  state.counters["aim"] = kAim;
  state.counters["MB"] = double(fsys::file_size(g_dir / "master.dat")) / (1 << 20);
  state.counters["ASCII_MB"] = double(fsys::file_size(g_dir / "BENCH.DAT")) / (1 << 20);
}

BENCHMARK(BM_Kind3BinaryToAscii)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_dir = machine.work();
  return tqv::bench::RunBenchmarks(argc, argv);
}
