// Draws 1,000,000 line segments onto a 1000 x 1000 raster through a device
// context (MoveToEx/LineTo with a pen, each call mapped, clipped and
// rendered) and the same segments with cairo directly (same line settings)
// as the baseline; prints segments per second and the ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Each run draws this many segments, and the benchmark counters and the printed rates divide by
// it.
constexpr int kSegments = 1000000;
constexpr int kSide = 1000;

struct Segment {
  int x1, y1, x2, y2;
};

// The segments are built once, on the first call, and every later call returns the same vector, so
// both renderers draw identical input.
const std::vector<Segment>& Segments() {
  static std::vector<Segment> segs = [] {
    std::vector<Segment> s;
    s.reserve(kSegments);
    unsigned v = 12345;
    auto next = [&v] {
      // The multiply and add wrap modulo 2^32 in unsigned arithmetic, and the same seed gives the
      // same segments on every run.
      v = v * 1103515245u + 12345u;
      return static_cast<int>((v >> 8) % kSide);
    };
    for (int i = 0; i < kSegments; ++i) {
      int x = next(), y = next();
      // Each end lies 0 to 39 pixels past the start on each axis and wraps at the edge, so x = 990
      // plus 30 ends at 20, a long segment back across the raster.
      s.push_back(Segment{x, y, (x + next() % 40) % kSide, (y + next() % 40) % kSide});
    }
    return s;
  }();
  return segs;
}

double DrawWithGdi() {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, kSide, kSide);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 200));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // Only the drawing is timed here; creating and freeing the DC, bitmap and pen fall outside this
  // figure.
  auto t0 = std::chrono::steady_clock::now();
  for (const auto& s : Segments()) {
    MoveToEx(dc, s.x1, s.y1, nullptr);
    LineTo(dc, s.x2, s.y2);
  }
  GetPixel(dc, 0, 0);  // flushes the raster
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBm);
  DeleteObject(pen);
  DeleteObject(bm);
  DeleteDC(dc);
  return secs;
}

double DrawWithCairo() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_set_source_rgb(cr, 200 / 255.0, 0, 0);
  auto t0 = std::chrono::steady_clock::now();
  for (const auto& s : Segments()) {
    // The +0.5 puts the 1-pixel-wide line on pixel centres, so without antialiasing it covers
    // whole pixels as the integer device-context line does.
    cairo_move_to(cr, s.x1 + 0.5, s.y1 + 0.5);
    cairo_line_to(cr, s.x2 + 0.5, s.y2 + 0.5);
    // Stroking each segment by itself matches the per-call rendering of MoveToEx/LineTo.
    cairo_stroke(cr);
  }
  cairo_surface_flush(surface);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return secs;
}

void BM_GdiSegments(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DrawWithGdi());
  // With the iteration-invariant rate, the counter is multiplied by the iterations and divided by
  // the whole iteration time, set-up included.
  state.counters["segments/s"] = benchmark::Counter(kSegments, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_CairoSegments(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DrawWithCairo());
  state.counters["segments/s"] = benchmark::Counter(kSegments, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GdiSegments)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CairoSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The vector is built here before any timing, even when no benchmark ran.
  Segments();
  double gdi = 1e30, cairo = 1e30;
  // Alternating the two and keeping each side's fastest of three runs damps noise; the 1e30 start
  // lets the first run always win.
  for (int i = 0; i < 3; ++i) {
    gdi = std::min(gdi, DrawWithGdi());
    cairo = std::min(cairo, DrawWithCairo());
  }
  std::printf("device context: %.0f segments/s\n", kSegments / gdi);
  std::printf("cairo directly: %.0f segments/s\n", kSegments / cairo);
  std::printf("ratio (device context time / cairo time): %.2fx (aim: under 2x)\n", gdi / cairo);
  benchmark::Shutdown();
  return 0;
}
