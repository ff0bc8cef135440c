// One full paint of the zone plotter's plot view: 100 figures, 50 fault
// points and both pairs of measuring cursors, drawn into a context that
// records every call and renders it into a bitmap at once (as a window's
// paint is recorded and rendered for its snapshot). The baseline draws the
// same figures' polylines with the GDI alone into the same kind of context.
// Aim: a full paint under 20 ms, so that zooming and dragging stay fluid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "bench/hexmire/sample_install.h"
#include "hexmire/App.h"
#include "hexmire/MainFrame.h"
#include "hexmire/PlotArea.h"
#include "platform/fs/files.h"
#include "platform/gdi/record.h"
#include "platform/session/session.h"

namespace {

constexpr int kFigures = 100;
constexpr int kFaults = 50;

// The application without a text server (its own English texts).
class BenchApp : public hexmire::CHexmireApp {
 protected:
  ILanguageServer* CreateTextServer() override { return nullptr; }
  std::string ProgramBaseName() const override { return "Hexmire"; }
};

hexmire::CPlotArea* g_view = nullptr;
HBITMAP g_target = nullptr;
RECT g_client{};
std::vector<std::vector<POINT>> g_polylines;  // the figures as the paint drew them
std::vector<COLORREF> g_colours;

HDC TargetDc() { return tqv::gdi::CreateBitmapDC(g_target, tqv::gdi::ScreenDevice()); }

void BM_PlotViewPaint(benchmark::State& state) {
  for (auto _ : state) {
    HDC dc = TargetDc();
    g_view->OnDraw(dc);
    benchmark::DoNotOptimize(tqv::gdi::Records(dc).size());
    DeleteDC(dc);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GdiPolylines(benchmark::State& state) {
  for (auto _ : state) {
    HDC dc = TargetDc();
    FillRect(dc, &g_client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (size_t i = 0; i < g_polylines.size(); ++i) {
      HPEN pen = CreatePen(PS_SOLID, 1, g_colours[i]);
      HGDIOBJ old = SelectObject(dc, pen);
      Polyline(dc, g_polylines[i].data(), static_cast<int>(g_polylines[i].size()));
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    benchmark::DoNotOptimize(tqv::gdi::Records(dc).size());
    DeleteDC(dc);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PlotViewPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiPolylines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  setenv("TQV_MSGBOX_ANSWER", "ok", 1);
  if (hexmire::bench::InstallSample(TQV_VKX700_MODEL).empty()) return 1;
  BenchApp app;
  if (!app.InitInstance()) {
    std::fprintf(stderr, "the plotter did not start\n");
    return 1;
  }
  hexmire::CVD& plot = app.m_data.m_vd;
  // 100 shown figures: the sample's, and copies of the zone figures in
  // every zone shown; 50 faults with every loop on; both cursor pairs.
  for (int g = 0; g < 8; ++g) app.m_data.m_set.ShowGroup(g);
  plot.m_displayFlags = hexmire::kShowPhPh | hexmire::kShowPhE | hexmire::kPerLoop;
  app.m_data.m_set.RecalculateZones();
  int shown = 0;
  for (int i = 0; i < plot.m_figures.GetSize(); ++i) shown += plot.IsFigureShown(plot.m_figures.GetAt(i)) != 0;
  for (int i = 0, n = plot.m_figures.GetSize(); shown < kFigures; i = (i + 1) % n) {
    const hexmire::CFigure* f = plot.m_figures.GetAt(i);
    if (!plot.IsFigureShown(f) || f->m_world.GetSize() < 2) continue;
    auto* copy = new hexmire::CFigure;
    copy->m_name = f->m_name + "\tcopy" + std::to_string(shown);
    copy->m_zoneIndex = f->m_zoneIndex;
    copy->m_operationBits = f->m_operationBits;
    copy->m_operationValue = 1;
    copy->m_visible = 1;
    copy->m_colour = RGB(shown % 255, 0, 0);
    double k = 1 + 0.01 * shown;
    for (int p = 0; p < f->m_world.GetSize(); ++p)
      hexmire::AppendPoint(copy->m_world, f->m_world.GetAt(p)->x * k, f->m_world.GetAt(p)->y * k);
    plot.m_figures.Add(copy);
    ++shown;
  }
  while (plot.m_faults.GetSize() < kFaults) {
    auto* fault = new hexmire::CFault;
    int n = plot.m_faults.GetSize();
    fault->m_name = "Fault " + std::to_string(n);
    for (int l = 0; l < hexmire::kLoops; ++l) {
      fault->m_loopFlags[l] = 1;
      fault->m_loopR[l] = (n % 10) * 4.0 - 20 + l;
      fault->m_loopX[l] = (n / 10) * 6.0 - 10 + l;
    }
    plot.m_faults.Add(fault);
  }
  plot.m_faultsShown = 1;
  plot.m_rCursorsOn = plot.m_xCursorsOn = 1;
  plot.m_rCursor[0] = -10, plot.m_rCursor[1] = 25, plot.m_xCursor[0] = -5, plot.m_xCursor[1] = 30;
  g_view = app.Frame()->PlotView();
  g_view->OnCommand(4102);  // full plot
  GetClientRect(g_view->m_hWnd, &g_client);
  g_target = CreateCompatibleBitmap(nullptr, g_client.right, g_client.bottom);
  // The baseline's polylines: the device points of the figures the paint draws.
  HDC probe = TargetDc();
  g_view->OnDraw(probe);
  DeleteDC(probe);
  for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
    const hexmire::CFigure* f = plot.m_figures.GetAt(i);
    if (!f->m_visible || !plot.IsFigureShown(f)) continue;
    std::vector<POINT> points;
    for (int p = 0; p < f->m_device.GetSize(); ++p) points.push_back(*f->m_device.GetAt(p));
    g_polylines.push_back(points);
    g_colours.push_back(f->m_colour);
  }

  tqv::bench::RateReporter reporter;
  if (int code = tqv::bench::RunBenchmarks(argc, argv, &reporter)) return code;
  const auto& seconds = reporter.secondsPerIteration();
  auto at = [&](const char* name) {
    auto it = seconds.find(name);
    return it == seconds.end() ? 0.0 : it->second;
  };
  double paint = at("BM_PlotViewPaint"), gdi = at("BM_GdiPolylines");
  std::printf("\nplot view: %zu figures drawn, %d faults, both cursor pairs, %d x %d pixels\n", g_polylines.size(),
              kFaults, static_cast<int>(g_client.right), static_cast<int>(g_client.bottom));
  if (paint > 0) std::printf("  full paint: %.1f ms, %.0f paints/s (aim: under 20 ms)\n", paint * 1e3, 1 / paint);
  if (paint > 0 && gdi > 0)
    std::printf("  %.1fx the time of drawing the same polylines with the GDI alone (%.1f ms)\n", paint / gdi, gdi * 1e3);
  DeleteObject(g_target);
  return 0;
}
