// Distmill and Bundlex timed as whole programs on a generated recording of
// 8 analogue and 16 digital channels (1,000,000 samples; CONVERSION_BENCH_SAMPLES
// to change), each beside a reference run in turn with it in the same run:
//   DistmillAsciiToNative    against cat of its input (aim: at most 5 times)
//   DistmillAsciiToNativeAt/n
//                            the same at n samples (10,000,000; the
//                            recording of DistmillGrowth/n)
//   DistmillBinaryToNative   against Bundlex alone plus Distmill on the ASCII form
//   DistmillAgainstPython/binary:0|1
//                            the same conversions against a plain pure-Python
//                            COMTRADE reader loading the same recording
//                            (comtrade_reader.py beside this file);
//                            times_faster is the median of the rounds' Python
//                            time over Distmill's, aim_at_least_times_faster its
//                            aim (ASCII only: BINARY has the plain step's figure)
//   BundlexBinaryToAscii/n   against a plain writer of the output's size into a
//                            new file (dd writing it from memory with 1 MiB
//                            write() calls) and a copy of the data file
//                            removed, which frees it as Bundlex frees the
//                            data file it replaced before it ends; at 10,000,
//                            1,000,000 and 10,000,000 samples (the largest
//                            outlasts the grace time of Bundlex's window, so
//                            its runs start a session); each writer after the
//                            page cache is written back and an earlier output
//                            of the same size is given back (AfterGivingBack);
//                            aim: the ratio the job is held to (at the median
//                            and the upper quartile); reference_free_ms: the
//                            reference's removal of the copy; also
//                            x_cat_copy: against cat copying it in the kernel
//                            (no file freed), and cpu_ms, reference_cpu_ms
//                            and x_cpu: the processor time (user and system)
//                            of each writer
//   BundlexStart             Bundlex on a 100-sample recording (its start and
//                            end) against starting /bin/true; difference_ms
//                            (and its upper quartile): the time it takes more
// The Bundlex rows run CONVERSION_BENCH_BUNDLEX_RUNS (15) rounds each.
//   DistmillPeakMemory       against the decoded samples (16-bit analogue, bit digital),
//                            ASCII and BINARY input; also baseline_MB (Distmill on
//                            a 100-sample recording: the process's fixed cost) and
//                            x_decoded_above_baseline ((peak - baseline) / decoded)
//   DistmillPeakMemoryAt/n   the same for ASCII input of n samples (10,000,000:
//                            there the fixed cost counts for little)
//   DistmillGrowth/n         cost per sample at n samples against that at 10,000
//                            (sizes up to CONVERSION_BENCH_GROWTH_MAX, 10,000,000)
// CONVERSION_BENCH_KEEP=1 keeps the machine folder for a profiler run by hand.
// Each benchmark runs CONVERSION_BENCH_RUNS (5) rounds and reports the
// medians: figure_ms (or figure_MB), reference_ms and ratio (the median of
// the rounds' ratios), with ratio_lowest and ratio_highest (the spread of the
// rounds' ratios).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "platform/process/process.h"
#include "platform/testing/machine_folder.h"
#include "zentrix/records/tests/comtrade_maker.h"

namespace fsys = std::filesystem;

namespace {

fsys::path g_work;  // drive C:'s WORK folder, Distmill's and Bundlex's folder
fsys::path g_bin;
fsys::path g_peakRss;  // the program that measures a program's peak memory

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && std::atol(v) > 0 ? std::atol(v) : fallback;
}

long Samples() { return EnvNumber("CONVERSION_BENCH_SAMPLES", 1000000); }
int Rounds() { return static_cast<int>(EnvNumber("CONVERSION_BENCH_RUNS", 5)); }

zx_testing::ComtradeShape Shape(long samples, bool binary) {
  zx_testing::ComtradeShape s;
  s.segments = {{4000, samples}};
  s.binary = binary;
  return s;
}

// Writes NAME.CFG and NAME.DAT of n samples a stretch at a time.
void MakeRecording(const std::string& name, long n, bool binary) {
  const auto shape = Shape(n, binary);
  std::ofstream(g_work / (name + ".CFG"), std::ios::binary) << zx_testing::ComtradeCfg(shape);
  std::ofstream dat(g_work / (name + ".DAT"), std::ios::binary);
  std::string chunk;
  for (long at = 0; at < n; at += 20000) {
    chunk.clear();
    zx_testing::AppendComtradeSamples(shape, 4000, 0, 0, at, std::min(n, at + 20000), chunk);
    dat.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
}

struct Timed {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// Runs a program in the work folder to its end.
Timed Run(const std::string& program, const std::vector<std::string>& args) {
  tqv::process::StartInfo start;
  start.program = program;
  start.args = args;
  start.currentDir = g_work.string();
  start.showCommand = 0;
  Timed t;
  const auto t0 = std::chrono::steady_clock::now();
  auto p = tqv::process::Process::Start(start);
  if (!p || !p->Wait(600000)) return t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.peakKb = p->PeakResidentKb();
  t.ok = p->ExitCode() == 0;
  return t;
}

Timed Shell(const std::string& command) { return Run("/bin/sh", {"-c", command}); }

// Runs a program from the small measuring process: its peak memory is its
// own, not the benchmark's (a forked child starts out with the pages of
// its parent, and its peak keeps them through exec).
Timed RunMeasured(const std::string& program, const std::vector<std::string>& args) {
  const fsys::path figure = g_work / "peak_kb.txt";
  fsys::remove(figure);
  std::vector<std::string> all{figure.string(), program};
  all.insert(all.end(), args.begin(), args.end());
  Timed t = Run(g_peakRss.string(), all);
  std::ifstream in(figure);
  long kb = 0;
  if (!(in >> kb)) t.ok = false;
  t.peakKb = kb;
  return t;
}

Timed Distmill(const std::string& in, const std::string& out, bool measured = false) {
  std::ofstream(g_work / "KLF_CONV.INI", std::ios::binary)
      << "[CONVERT]\r\nINPUT_FILE=" << in << "\r\nINPUT_PATH=C:\\WORK\r\nINPUT_TYPE=2\r\nOUTPUT_FILE=" << out
      << "\r\nOUTPUT_PATH=C:\\WORK\\OUT\r\nOUTPUT_TYPE=1\r\n";
  const std::string program = (g_bin / "Distmill").string();
  return measured ? RunMeasured(program, {}) : Run(program, {});
}

// Bundlex's job kind 3 on NAME's data file, as the evaluator asks for it.
Timed Bundlex(const std::string& name) {
  std::ofstream(g_work / "Bundlex.ini", std::ios::binary)
      << "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\nZipMode=3\r\nZipFileName=" << (g_work / name).string()
      << ".CFG\r\nFileFilter=*.*\r\nSourceDir=Not used\r\nExtractDir=" << g_work.string()
      << "/\r\nTempDir=" << g_work.string() << "/Tmp\r\n";
  return Run((g_work / "Bundlex").string(), {"ZTX"});
}

std::string Quoted(const fsys::path& p) { return "'" + p.string() + "'"; }

using tqv::bench::Median;
using tqv::bench::PairedRuns;

bool Ready() {
  static bool made = false;
  if (!made) {
    made = true;
    fsys::create_directories(g_work / "OUT");
    fsys::copy_file(g_bin / "Bundlex", g_work / "Bundlex", fsys::copy_options::overwrite_existing);
    MakeRecording("ASC", Samples(), false);
    MakeRecording("BIN", Samples(), true);
  }
  return fsys::exists(g_work / "ASC.DAT");
}

// Distmill on the ASCII recording NAME against cat of its two files, in
// turns; aim: at most 5 times cat's time.
void DistmillAgainstCat(benchmark::State& state, const std::string& name) {
  PairedRuns r;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      Timed cat =
          Shell("cat " + Quoted(g_work / (name + ".CFG")) + " " + Quoted(g_work / (name + ".DAT")) + " >/dev/null");
      Timed d = Distmill(name + ".CFG", name + ".ZTH");
      if (!d.ok || !cat.ok) return state.SkipWithError("a run failed");
      r.Add(d.seconds, cat.seconds);
    }
    state.SetIterationTime(Median(r.figure));
  }
  r.Report(state, "ms", 1000);
  state.counters["aim"] = 5;
}

void BM_DistmillAsciiToNative(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no recording");
  DistmillAgainstCat(state, "ASC");
}

void BM_DistmillBinaryToNative(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no recording");
  PairedRuns r;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      // Bundlex alone on a copy, and Distmill on the ASCII form of the same
      // data (what Bundlex writes; its configuration still says BINARY).
      fsys::copy_file(g_work / "BIN.CFG", g_work / "ALONE.CFG", fsys::copy_options::overwrite_existing);
      fsys::copy_file(g_work / "BIN.DAT", g_work / "ALONE.DAT", fsys::copy_options::overwrite_existing);
      Timed b = Bundlex("ALONE");
      Timed a = Distmill("ASC.CFG", "ASC.ZTH");
      Timed d = Distmill("BIN.CFG", "BIN.ZTH");
      if (!b.ok) return state.SkipWithError("Bundlex alone failed");
      if (!a.ok) return state.SkipWithError("Distmill on the ASCII form failed");
      if (!d.ok) return state.SkipWithError("Distmill on the BINARY form failed");
      r.Add(d.seconds, b.seconds + a.seconds);
    }
    state.SetIterationTime(Median(r.figure));
  }
  r.Report(state, "ms", 1000);
}

// The pure-Python reader loading NAME.CFG and its data file.
Timed PythonReader(const std::string& cfg) {
  return Shell("exec python3 " + Quoted(CONVERSION_BENCH_PYTHON_READER) + " " + Quoted(g_work / cfg) + " >/dev/null");
}

void BM_DistmillAgainstPython(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no recording");
  const bool binary = state.range(0) != 0;
  const std::string name = binary ? "BIN" : "ASC";
  PairedRuns r;
  std::vector<double> faster;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      Timed py = PythonReader(name + ".CFG");
      Timed d = Distmill(name + ".CFG", name + ".ZTH");
      if (!py.ok) return state.SkipWithError("the Python reader failed (is python3 there?)");
      if (!d.ok) return state.SkipWithError("Distmill failed");
      r.Add(d.seconds, py.seconds);
      faster.push_back(py.seconds / d.seconds);
    }
    state.SetIterationTime(Median(r.figure));
  }
  r.Report(state, "ms", 1000);
  state.counters["times_faster"] = Median(faster);
  // The BINARY row has no aim: its figure is what the plain step sets
  // (Bundlex writes the text, then the reader reads it).
  if (!binary) state.counters["aim_at_least_times_faster"] = 50;
}

// Rounds of the Bundlex rows: enough for an upper quartile.
int BundlexRounds() { return static_cast<int>(EnvNumber("CONVERSION_BENCH_BUNDLEX_RUNS", 15)); }

// The BINARY recording of n samples for Bundlex (made once; the
// benchmark's own size is the one Ready made).
std::string BundlexRecording(long n) {
  if (n == Samples()) return "BIN";
  const std::string name = "BIN" + std::to_string(n);
  if (!fsys::exists(g_work / (name + ".DAT"))) MakeRecording(name, n, true);
  return name;
}

// Runs a timed writer under the same conditions as the others: nothing
// waiting to be written back (a writer that finds the one before's bytes
// still dirty is held back by the kernel's write throttling) and the pages
// of an earlier output of the same size just given back, as the file
// `earlier` goes. On the virtual machines measured, memory the kernel has
// not handed out for a few seconds costs its first writer about 15 times as
// much (dd's 900 MB: 0.2 s on pages just given back, 3 s on others), so the
// writer that found fresh pages would otherwise win whatever it does.
Timed AfterGivingBack(const fsys::path& earlier, const std::function<Timed()>& run) {
  ::sync();
  fsys::remove(earlier);
  return run();
}

// Processor time (user and system) of `who`: RUSAGE_CHILDREN, the children
// this process has reaped so far and the processes they waited for;
// RUSAGE_THREAD, this thread.
double CpuSeconds(int who) {
  struct rusage usage {};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times `run` and takes the processor time of the children it reaped.
Timed WithCpu(const std::function<Timed()>& run, double& cpuSeconds) {
  const double before = CpuSeconds(RUSAGE_CHILDREN);
  Timed t = run();
  cpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - before;
  return t;
}

// A plain writer that frees what a program replacing a file frees: `write`
// makes its new file, then the file `freed` (a copy of the data file that
// nothing holds open) is removed, which frees it within the call, as
// Bundlex's end waits for its closing thread to free the data file it
// replaced. Removed, not renamed over: on ext4 a rename over a file
// starts the writing out of the new file's delayed blocks (auto_da_alloc),
// which Bundlex, whose text has its room reserved, never meets. The
// removal is timed with the writer; its own time and processor time (this
// thread's) go to `removal`.
struct Removal {
  double seconds = 0, cpuSeconds = 0;
};
Timed AndFreeing(const fsys::path& freed, const std::function<Timed()>& write, Removal& removal) {
  Timed t = write();
  if (!t.ok) return t;
  const double cpu0 = CpuSeconds(RUSAGE_THREAD);
  const auto t0 = std::chrono::steady_clock::now();
  std::error_code ec;
  t.ok = fsys::remove(freed, ec);
  removal.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  removal.cpuSeconds = CpuSeconds(RUSAGE_THREAD) - cpu0;
  t.seconds += removal.seconds;
  return t;
}

void BM_BundlexBinaryToAscii(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no recording");
  const std::string source = BundlexRecording(state.range(0));
  // Bundlex's text (CONV.DAT, kept as PREV.DAT for the next round), dd's
  // and cat's outputs: each writer of a round takes the pages of another's
  // output of the round before.
  // dd's writer frees DDIN.DAT, a copy of the data file.
  const fsys::path text = g_work / "CONV.DAT", kept = g_work / "PREV.DAT", written = g_work / "DD.DAT",
                   copy = g_work / "CAT.DAT", freed = g_work / "DDIN.DAT";
  PairedRuns r, copied, cpu;
  std::vector<double> removals;  // the reference's removal of the copy
  double textBytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < BundlexRounds(); ++i) {
      fsys::copy_file(g_work / (source + ".CFG"), g_work / "CONV.CFG", fsys::copy_options::overwrite_existing);
      fsys::copy_file(g_work / (source + ".DAT"), text, fsys::copy_options::overwrite_existing);
      double bundlexCpu = 0, ddCpu = 0;
      Removal removal;
      Timed b = WithCpu([&] { return AfterGivingBack(copy, [] { return Bundlex("CONV"); }); }, bundlexCpu);
      textBytes = static_cast<double>(fsys::file_size(text));
      // The same number of bytes written into a new file by dd from a
      // buffer of its own (write(), as any program that makes its bytes
      // must), and a copy of the data file freed, as Bundlex frees the
      // one its text replaced; and copied by cat (coreutils copies in the
      // kernel, copy_file_range: no byte passes through the program).
      fsys::copy_file(g_work / (source + ".DAT"), freed, fsys::copy_options::overwrite_existing);
      Timed dd = WithCpu(
          [&] {
            return AfterGivingBack(written, [&] {
              return AndFreeing(freed, [&] {
                return Shell("dd status=none bs=1M iflag=count_bytes if=/dev/zero of=" + Quoted(written) +
                             " count=" + std::to_string(fsys::file_size(text)));
              }, removal);
            });
          },
          ddCpu);
      ddCpu += removal.cpuSeconds;
      Timed cat = AfterGivingBack(kept, [&] { return Shell("cat " + Quoted(text) + " >" + Quoted(copy)); });
      fsys::rename(text, kept);
      if (!b.ok || !cat.ok || !dd.ok) return state.SkipWithError("a run failed");
      r.Add(b.seconds, dd.seconds);
      copied.Add(b.seconds, cat.seconds);
      cpu.Add(bundlexCpu, ddCpu);
      removals.push_back(removal.seconds);
    }
    state.SetIterationTime(Median(r.figure));
  }
  for (const fsys::path& output : {kept, written, copy, freed}) fsys::remove(output);
  r.Report(state, "ms", 1000);
  state.counters["aim"] = 1.2;
  state.counters["cat_ms"] = Median(copied.reference) * 1000;
  state.counters["reference_free_ms"] = Median(removals) * 1000;
  state.counters["x_cat_copy"] = copied.MedianRatio();
  state.counters["ASCII_MB"] = textBytes / (1 << 20);
  // Processor time, which on busy cores decides the time more than the
  // threads do: Bundlex's (user and system, its threads together) and dd's
  // (with its shell), the medians and the median of the rounds' ratios.
  state.counters["cpu_ms"] = Median(cpu.figure) * 1000;
  state.counters["reference_cpu_ms"] = Median(cpu.reference) * 1000;
  state.counters["x_cpu"] = cpu.MedianRatio();
}

// The ASCII recording G<n> of n samples (made once, kept until removed).
std::string GrowthRecording(long n) {
  const std::string name = "G" + std::to_string(n);
  fsys::create_directories(g_work / "OUT");
  if (!fsys::exists(g_work / (name + ".DAT"))) MakeRecording(name, n, false);
  return name;
}

// The same at n samples (the recording of DistmillGrowth/n, kept until
// that removes it).
void BM_DistmillAsciiToNativeAt(benchmark::State& state) {
  const long n = state.range(0);
  if (n > EnvNumber("CONVERSION_BENCH_GROWTH_MAX", 10000000)) return state.SkipWithError("above the size limit");
  DistmillAgainstCat(state, GrowthRecording(n));
}

// MB the decoded samples of n take: 16-bit analogue values, digital bits.
double DecodedMb(long n) {
  const auto shape = Shape(n, false);
  return static_cast<double>(n) * (2.0 * shape.analogue + shape.digital / 8.0) / (1 << 20);
}

// Distmill's peak on the smallest recording: the process's fixed cost
// (libraries, heap, stacks), 0 when a run failed. Measured once.
double BaselineMb() {
  static double mb = -1;
  if (mb < 0) {
    const std::string name = GrowthRecording(100);
    std::vector<double> peaks;
    for (int i = 0; i < Rounds(); ++i) {
      Timed d = Distmill(name + ".CFG", name + ".ZTH", true);
      if (!d.ok) return mb = 0;
      peaks.push_back(d.peakKb / 1024.0);
    }
    mb = Median(peaks);
  }
  return mb;
}

void ReportMemory(benchmark::State& state, const PairedRuns& r) {
  r.Report(state, "MB", 1);
  const double baseline = BaselineMb();
  const double decoded = Median(r.reference);
  state.counters["baseline_MB"] = baseline;
  state.counters["x_decoded_above_baseline"] = decoded > 0 ? (Median(r.figure) - baseline) / decoded : 0;
}

void BM_BundlexStart(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no recording");
  const auto shape = Shape(100, true);
  PairedRuns r;
  for (auto _ : state) {
    for (int i = 0; i < BundlexRounds(); ++i) {
      std::ofstream(g_work / "TINY.CFG", std::ios::binary) << zx_testing::ComtradeCfg(shape);
      std::ofstream(g_work / "TINY.DAT", std::ios::binary) << zx_testing::ComtradeDat(shape);
      Timed b = Bundlex("TINY");
      Timed t = Run("/bin/true", {});
      if (!b.ok || !t.ok) return state.SkipWithError("a run failed");
      r.Add(b.seconds, t.seconds);
    }
    state.SetIterationTime(Median(r.figure));
  }
  r.Report(state, "ms", 1000);
  // What the start costs above the reference's, in time: the rounds'
  // differences, their median and upper quartile.
  std::vector<double> over;
  for (size_t i = 0; i < r.figure.size(); ++i) over.push_back((r.figure[i] - r.reference[i]) * 1000);
  state.counters["difference_ms"] = Median(over);
  state.counters["difference_upper_quartile_ms"] = tqv::bench::UpperQuartile(over);
}

void BM_DistmillPeakMemory(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no recording");
  const double decoded = DecodedMb(Samples());
  PairedRuns ascii, binary;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      Timed a = Distmill("ASC.CFG", "ASC.ZTH", true);
      Timed b = Distmill("BIN.CFG", "BIN.ZTH", true);
      if (!a.ok || !b.ok) return state.SkipWithError("a run failed");
      ascii.Add(a.peakKb / 1024.0, decoded);
      binary.Add(b.peakKb / 1024.0, decoded);
    }
    state.SetIterationTime(1);
  }
  ReportMemory(state, state.range(0) == 0 ? ascii : binary);
}

void BM_DistmillPeakMemoryAt(benchmark::State& state) {
  const long n = state.range(0);
  if (n > EnvNumber("CONVERSION_BENCH_GROWTH_MAX", 10000000)) return state.SkipWithError("above the size limit");
  const std::string name = GrowthRecording(n);
  PairedRuns r;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      Timed d = Distmill(name + ".CFG", name + ".ZTH", true);
      if (!d.ok) return state.SkipWithError("a run failed");
      r.Add(d.peakKb / 1024.0, DecodedMb(n));
    }
    state.SetIterationTime(1);
  }
  ReportMemory(state, r);
}

void BM_DistmillGrowth(benchmark::State& state) {
  const long n = state.range(0);
  if (n > EnvNumber("CONVERSION_BENCH_GROWTH_MAX", 10000000)) return state.SkipWithError("above the size limit");
  static double baseNsPerSample = 0;
  const std::string name = GrowthRecording(n);
  std::vector<double> perSample;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      Timed d = Distmill(name + ".CFG", name + ".ZTH");
      if (!d.ok) return state.SkipWithError("a run failed");
      perSample.push_back(d.seconds * 1e9 / static_cast<double>(n));
    }
    state.SetIterationTime(Median(perSample) * static_cast<double>(n) / 1e9);
  }
  const double ns = Median(perSample);
  if (baseNsPerSample == 0) baseNsPerSample = ns;
  state.counters["figure_ns_per_sample"] = ns;
  state.counters["reference_ns_per_sample"] = baseNsPerSample;
  state.counters["ratio"] = ns / baseNsPerSample;
  for (const char* ext : {".CFG", ".DAT"}) fsys::remove(g_work / (name + ext));
}

BENCHMARK(BM_DistmillAsciiToNative)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistmillAsciiToNativeAt)->ArgName("samples")->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_DistmillBinaryToNative)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistmillAgainstPython)->ArgName("binary")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_BundlexBinaryToAscii)->ArgName("samples")->Arg(10000)->Arg(1000000)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundlexStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistmillPeakMemory)->ArgName("binary")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_DistmillPeakMemoryAt)->ArgName("samples")->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_DistmillGrowth)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::testing::FreshMachine machine;
  // CONVERSION_BENCH_KEEP=1 keeps the machine with its recordings (for a
  // profiler run by hand) and names its folder.
  if (EnvNumber("CONVERSION_BENCH_KEEP", 0) > 0) {
    machine.keep();
    std::fprintf(stderr, "machine kept in %s\n", machine.root().c_str());
  }
  g_work = machine.driveC() / "WORK";
  fsys::create_directories(g_work);
  const char* bin = std::getenv("TQV_BUILD_BIN");
  g_bin = bin ? fsys::path(bin) : fsys::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  g_peakRss = fsys::read_symlink("/proc/self/exe").parent_path() / "helpers" / "conversion_peak_rss";
  return tqv::bench::RunBenchmarks(argc, argv);
}
