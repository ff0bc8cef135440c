// The QRB engine's speed:
// - the reply scanner over a long stream of mixed replies (noise, echoes,
//   "&", continued lines, "XX"), fed to a 512-byte receive buffer as the
//   port does, in MB/s and as a ratio to a plain byte scan of the stream;
// - one line with 50 stations x 100 points against the simulator pacing at
//   38400 bit/s: values per second, and the share of the line's time that
//   carries bytes (what the line can carry for those messages), at the
//   minimum protocol timer (10 ms), 15 ms (about one exchange of eight
//   values) and the default tick the server reads from its settings (aim:
//   the line busy 90 % of the time at the default tick), with the most a
//   tick of that length allows: a port takes replies in at its ticks and has
//   one request on the line, so one exchange every ceil(exchange / tick)
//   ticks at the most;
// - the cost of one protocol tick with 5 000 active symbols, against a plain
//   walk over as many symbol records;
// - the time from a poke (a value written by a DDE client, as the toolkit
//   hands it to the engine) to its write request on the wire, on a quiet
//   line at ticks of 10 and 50 ms, as a ratio to the tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "platform/serial/port_map.h"
#include "qrbbus/app/engine.h"
#include "qrbbus/app/reply_scanner.h"
#include "tools/qrbsim/simulator.h"

namespace {

using namespace qrbbus;

// --- the reply scanner ------------------------------------------------------

const std::string& ReplyStream() {
  static const std::string stream = [] {
    const char* pieces[] = {
        "<5A:72\r\n",           "<12D:1.5/2/0:53\r\n",          ">5RF:25\r<5D:VKX720:XX\r\n",
        "zz\x01<5N:3:74\r\n",   "<1&2D:1.&5/2/0:53\r\n",        "<12D:1.5/&\r\n2/0:53\r\n",
        "<7D:12.345 0E54/12.400 1E50:XX\r\n", "<9D:A$3AB/-1.5/01/1.2.3:XX\r\n",
    };
    std::string s;
    while (s.size() < (1u << 20)) {
      for (const char* p : pieces) s += p;
    }
    return s;
  }();
  return stream;
}

void BM_PlainByteScan(benchmark::State& state) {
  const std::string& s = ReplyStream();
  for (auto _ : state) {
    size_t starts = 0;
    for (char c : s) starts += c == '<';
    benchmark::DoNotOptimize(starts);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_PlainByteScan);

void BM_ReplyScanner(benchmark::State& state) {
  const std::string& s = ReplyStream();
  ScannedReply r;
  r.text.reserve(kReceiveBufferSize);
  char buffer[kReceiveBufferSize];
  for (auto _ : state) {
    size_t pos = 0, filled = 0, replies = 0;
    while (pos < s.size() || filled > 0) {
      size_t take = std::min(kReceiveBufferSize - filled, s.size() - pos);
      std::memcpy(buffer + filled, s.data() + pos, take);
      filled += take;
      pos += take;
      for (;;) {
        ScanReply(buffer, filled, kReceiveBufferSize, r);
        if (r.consumed == 0) break;
        replies += r.kind == ScannedReply::Kind::kReply && r.checksumOk;
        std::memmove(buffer, buffer + r.consumed, filled - r.consumed);
        filled -= r.consumed;
      }
      if (take == 0) break;
    }
    benchmark::DoNotOptimize(replies);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_ReplyScanner);

// --- a busy line ------------------------------------------------------------

class CountingToolkit : public QrbToolkit {
 public:
  void DbNewValueFromDevice(HDB, PTVALUE) override { ++values; }
  PTVALUE MakeMessageValue(std::string_view) override { return PTVALUE{}; }
  std::string TakeMessageValue(PTVALUE) override { return {}; }
  void Log(std::string_view) override {}
  long values = 0;
};

constexpr int kStations = 50;
constexpr int kPointsPerStation = 100;

// 50 slaves of 100 settings each on the simulator, and the engine polling
// every point of them as often as it can (or, for the tick cost, once a day).
struct BusyLine {
  explicit BusyLine(int bitRate, LONG interval, int stations = kStations, int points = kPointsPerStation)
      : expected(stations * points) {
    std::string script = "baud " + std::to_string(bitRate) + "\n";
    for (int s = 1; s <= stations; ++s) {
      script += "slave " + std::to_string(s) + " id S" + std::to_string(s) + "\n";
      for (int p = 1; p <= points; ++p)
        script += "point " + std::to_string(s) + " 0S" + std::to_string(p) + " 1.5\n";
    }
    sim.Command(script);
    sim.Start();
    tqv::serial::MapPort(sim.devicePath(), "COM1");
    config.Load("/D:C:\\QRBBUS.INI");
    engine = std::make_unique<QrbEngine>(toolkit, log, config, clock);
    InterfaceSettings s;
    s.bitRate = 38400;
    s.dataBits = 8;
    s.parity = kParityNone;
    s.timeSyncRate = 0;
    s.syncOnTimechange = 0;
    s.eventFile.clear();
    s.eventUpdateRate = 600000;
    port = engine->CreatePort("COM1", &s);
    for (int st = 1; st <= stations; ++st) {
      Station* station = engine->MakeStation(*port, st);
      Topic* topic = engine->AddTopic(*station, static_cast<IDLD>(st), interval);
      for (int p = 1; p <= points; ++p) {
        int type = 0;
        std::string item = "SR." + std::to_string(p);
        HPROT h = engine->ProtCreatePoint(topic, static_cast<HDB>(st * 1000 + p), item.c_str(), &type);
        engine->ProtActivatePoint(topic, h);
        if (!firstPoint) {
          firstTopic = topic;
          firstPoint = h;
        }
      }
    }
  }
  ~BusyLine() {
    engine.reset();
    sim.Stop();
  }
  // Ticks until every slave is connected and each point was read once
  // (at most 60 s).
  void Warm(DWORD tickMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (toolkit.values < expected && std::chrono::steady_clock::now() < end) Run(tickMs, 0.1);
  }
  // Ticks of tickMs until done() holds (at most seconds), on one schedule
  // that goes on from call to call; the step count.
  template <typename Done>
  int RunUntil(DWORD tickMs, double seconds, Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (nextTick.time_since_epoch().count() == 0) {
      nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs);
      lastTick = clock.Now();
    }
    int steps = 0;
    while (!done() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_until(nextTick);
      nextTick += std::chrono::milliseconds(tickMs);
      DWORD now = clock.Now();
      engine->ProtocolStep(now - lastTick);
      lastTick = now;
      ++steps;
    }
    return steps;
  }
  std::chrono::steady_clock::time_point nextTick{};
  DWORD lastTick = 0;
  // Protocol ticks of tickMs for seconds of real time; the step count.
  int Run(DWORD tickMs, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto next = std::chrono::steady_clock::now();
    DWORD last = clock.Now();
    int steps = 0;
    while (std::chrono::steady_clock::now() < end) {
      next += std::chrono::milliseconds(tickMs);
      std::this_thread::sleep_until(next);
      DWORD now = clock.Now();
      engine->ProtocolStep(now - last);
      last = now;
      ++steps;
    }
    return steps;
  }

  qrbsim::Simulator sim;
  CountingToolkit toolkit;
  QrbLog log;
  BusConfig config{log};
  SystemClock clock;
  std::unique_ptr<QrbEngine> engine;
  Port* port = nullptr;
  long expected = 0;
  Topic* firstTopic = nullptr;
  HPROT firstPoint = nullptr;
};

struct LineFigures {
  double valuesPerSecond = 0;
  double capacity = 0;
  double busy = 0;
  double exchangesPerTick = 0;
  double exchangeMs = 0;  // line time of one request and its reply
  // The most the line can be busy at this tick when a port takes replies in
  // at its ticks only and has one request on the line: one exchange every
  // ceil(exchange / tick) ticks.
  double Bound(int tick) const {
    if (exchangeMs <= 0) return 0;
    double ticks = std::max(1.0, std::ceil(exchangeMs / tick));
    return exchangeMs / (ticks * tick);
  }
};
std::map<int, LineFigures> g_line;
constexpr double kLineUseAim = 0.9;  // at the default tick
int g_defaultTick = 0;

void BM_LineAt38400(benchmark::State& state) {
  auto tick = static_cast<DWORD>(state.range(0));
  BusyLine line(38400, 10);
  line.Warm(tick);  // identification, first event read, first values
  for (auto _ : state) {
    long values = line.toolkit.values;
    unsigned long long bytes = line.sim.handled() + line.sim.sent();
    line.sim.ClearTranscript();
    auto start = std::chrono::steady_clock::now();
    int ticks = line.Run(tick, 4.0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double v = static_cast<double>(line.toolkit.values - values);
    double b = static_cast<double>(line.sim.handled() + line.sim.sent() - bytes);
    double exchanges = static_cast<double>(line.sim.Lines().size());
    LineFigures f;
    f.exchangesPerTick = ticks > 0 ? exchanges / ticks : 0;
    f.exchangeMs = exchanges > 0 ? b / exchanges * 10.0 * 1000.0 / 38400.0 : 0;
    f.valuesPerSecond = v / seconds;
    f.busy = b * 10.0 / 38400.0 / seconds;
    // What the line can carry: 3840 bytes a second at this many bytes a value.
    f.capacity = v > 0 ? 3840.0 / (b / v) : 0;
    g_line[static_cast<int>(tick)] = f;
    state.counters["values/s"] = f.valuesPerSecond;
    state.counters["capacity/s"] = f.capacity;
    state.counters["busy%"] = f.busy * 100;
    state.counters["line_use_ratio"] = f.busy;
    state.counters["exchanges/tick"] = f.exchangesPerTick;
    state.counters["bound%"] = f.Bound(static_cast<int>(tick)) * 100;
    if (static_cast<int>(tick) == g_defaultTick) state.counters["aim_at_least_line_use_ratio"] = kLineUseAim;
  }
}

// The protocol tick the server runs with when its settings give none.
int DefaultTick() {
  QrbLog log;
  BusConfig config{log};
  config.Load("/D:C:\\QRBBUS.INI");
  return config.ReadServerParameters().protocolTimer;
}

void RegisterLineRuns(int defaultTick) {
  g_defaultTick = defaultTick;
  auto* b = benchmark::RegisterBenchmark("BM_LineAt38400", BM_LineAt38400);
  for (int tick : {10, 15}) {
    if (tick != defaultTick) b->Arg(tick);
  }
  b->Arg(defaultTick)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
}

// --- one protocol tick ------------------------------------------------------

// --- from a poke to the wire --------------------------------------------------

struct PokeFigures {
  double meanMs = 0;
  double maxMs = 0;
  int pokes = 0;
};
std::map<int, PokeFigures> g_poke;

void BM_PokeToWire(benchmark::State& state) {
  auto tick = static_cast<DWORD>(state.range(0));
  constexpr int kPokes = 40;
  BusyLine line(0, 86400000, 1, 1);  // one point, read once and then once a day: a quiet line
  line.Warm(tick);
  if (line.toolkit.values < 1) state.SkipWithError("point not read");
  for (auto _ : state) {
    PokeFigures f;
    double total = 0;
    for (int i = 0; i < kPokes; ++i) {
      // Pokes come at every phase of the tick (the tick schedule goes on).
      auto tickLength = std::chrono::milliseconds(tick);
      int ticks = 0;
      line.RunUntil(tick, 2.0, [&] { return ticks++ > 0; });  // one tick: the interval starts now
      std::this_thread::sleep_until(line.nextTick - tickLength + tickLength * (i % 10) / 10);
      unsigned long long before = line.port->bytesWritten;
      PTVALUE v{};
      v.real = 2.5f + static_cast<float>(i);
      auto start = std::chrono::steady_clock::now();
      line.engine->ProtNewValueForDevice(line.firstTopic, line.firstPoint, v);
      line.RunUntil(tick, 2.0, [&] { return line.port->bytesWritten > before; });
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      total += ms;
      f.maxMs = std::max(f.maxMs, ms);
      ++f.pokes;
      // The write is answered before the next poke.
      line.RunUntil(tick, 2.0, [&] { return line.port->outstanding == 0; });
    }
    f.meanMs = total / f.pokes;
    g_poke[static_cast<int>(tick)] = f;
    state.counters["mean_ms"] = f.meanMs;
    state.counters["max_ms"] = f.maxMs;
  }
}
BENCHMARK(BM_PokeToWire)->Arg(10)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_ProtocolTick5000Symbols(benchmark::State& state) {
  BusyLine line(0, 86400000);  // no pacing; every point read once, then once a day
  line.Warm(10);
  if (line.toolkit.values < line.expected) state.SkipWithError("points not read");
  int active = 0;
  for (auto& s : line.port->stations) active += s->activeSymbols;
  for (auto _ : state) line.engine->ProtocolStep(10);
  state.counters["active"] = active;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ProtocolTick5000Symbols)->Unit(benchmark::kMicrosecond);

void BM_PlainWalk5000Symbols(benchmark::State& state) {
  std::vector<Symbol> symbols(kStations * kPointsPerStation);
  for (size_t i = 0; i < symbols.size(); ++i) {
    symbols[i].next = i + 1 < symbols.size() ? static_cast<WORD>(i + 1) : kNoSymbol;
    symbols[i].countdown = 1000000;
  }
  for (auto _ : state) {
    for (WORD i = 0; i != kNoSymbol; i = symbols[i].next) symbols[i].countdown -= 1;
    benchmark::DoNotOptimize(symbols.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainWalk5000Symbols)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::bench::RateReporter reporter;
  const int defaultTick = DefaultTick();
  RegisterLineRuns(defaultTick);
  int r = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  const auto& rates = reporter.rates();
  auto rate = [&](const char* name) {
    auto it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  };
  if (rate("BM_PlainByteScan") > 0 && rate("BM_ReplyScanner") > 0) {
    std::printf("\nReply scanner: %.1f MB/s, %.3fx a plain byte scan (%.1f MB/s)\n", rate("BM_ReplyScanner") / 1e6,
                rate("BM_ReplyScanner") / rate("BM_PlainByteScan"), rate("BM_PlainByteScan") / 1e6);
  }
  for (const auto& [tick, f] : g_line) {
    std::printf("Line, 50 x 100 points at 38400 bit/s, ticks of %d ms: %.0f values/s of %.0f the line can carry "
                "(%.3f), line busy %.1f %%\n",
                tick, f.valuesPerSecond, f.capacity, f.capacity > 0 ? f.valuesPerSecond / f.capacity : 0.0,
                f.busy * 100);
    double bound = f.Bound(tick);
    std::printf("  %.2f exchanges a tick, %.1f ms of line each; replies are taken in at ticks and a port has one "
                "request on the line, so at most one exchange every %.0f tick(s): the line can be busy at most "
                "%.1f %% at this tick; measured %.1f %% (%.2f of that)\n",
                f.exchangesPerTick, f.exchangeMs, std::max(1.0, std::ceil(f.exchangeMs / tick)), bound * 100,
                f.busy * 100, bound > 0 ? f.busy / bound : 0.0);
  }
  if (auto it = g_line.find(defaultTick); it != g_line.end()) {
    double bound = it->second.Bound(defaultTick);
    std::printf("Line use at the default tick (%d ms): %.1f %% (aim: %.0f %% or more)%s\n", defaultTick,
                it->second.busy * 100, kLineUseAim * 100,
                it->second.busy >= kLineUseAim ? ""
                : bound < kLineUseAim      ? "  MISSED: the aim lies above what ticks of this length allow"
                                           : "  MISSED");
  }
  for (const auto& [tick, f] : g_poke) {
    std::printf("Poke to wire on a quiet line, ticks of %d ms: mean %.1f ms (%.2f ticks), max %.1f ms (%.2f ticks), "
                "%d pokes\n",
                tick, f.meanMs, f.meanMs / tick, f.maxMs, f.maxMs / tick, f.pokes);
  }
  const auto& seconds = reporter.secondsPerIteration();
  auto tick = seconds.find("BM_ProtocolTick5000Symbols");
  auto walk = seconds.find("BM_PlainWalk5000Symbols");
  if (tick != seconds.end() && walk != seconds.end()) {
    std::printf("Protocol tick with 5000 active symbols: %.3f ms (%.1fx a plain walk over 5000 symbols, %.3f ms)\n",
                tick->second * 1e3, tick->second / walk->second, walk->second * 1e3);
  }
  return r;
}
