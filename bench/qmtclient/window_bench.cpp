// The parameter setting window on a synthetic module of 5,000 parameters
// (100 leaf elements of 50 parameters under 10 top elements), everything in
// this process: the window opened through Open and every leaf clicked in
// its tree as a person would (the parents opened on the way), then closed;
// the clicks are timed from the moment the window is ready.
// Measured in the same run against the module's own GetData of the same
// elements (selection type 6, one level, as the window asks) and against the
// view control's AddParameter of the same rows in a hosted control of its
// own. Prints elements/s and rows/s with their ratios, and the time until
// the first window is ready (aim: within a second; the window should add no
// more than the module's own time, i.e. reach at least half its rate).
// The clicks' run also gives figure_elements_per_s against the aim of 100
// elements a second (reference_elements_per_s) and their ratio (at least 1
// meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/StreamText.h"
#include "bench/module_tree/synthetic_instance.h"
#include "bench/support/bench_machine.h"
#include "bench/support/build_programs.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "common/Reg.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/registration.h"
#include "platform/fs/file_api.h"
#include "platform/testing/machine_folder.h"
#include "platform/ui/automation.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmtview/ViewCalls.h"
#include "qmtview/ViewRegistration.h"
#include "qmtview/qmtview.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
namespace automation = tqv::ui::automation;

constexpr int kParameters = 5000;

struct Leaf {
  std::u16string id;
  std::string path;                                        // in the window's tree
  std::vector<std::pair<std::string, std::string>> rows;   // id and info as the window hands them over
};
std::vector<Leaf> g_leaves;
size_t g_rows = 0;
ComPtr<IQmdRun> g_module;  // a module object of its own, for the baseline
qmt::CQmtDialog* g_dialog = nullptr;
std::vector<double> g_readySeconds;

// A storage tree from the module (type, element, amount).
ComPtr<IStorage> Fetch(DWORD type, const std::u16string& id, long amount) {
  ComPtr<IDataObject> data;
  g_module->QueryInterface(IID_IDataObject, data.PutVoid());
  if (FAILED(g_module->SelectData(type, Bstr(id).Get(), amount))) return {};
  FORMATETC f = qmt::ExchangeFormat(TYMED_ISTORAGE);
  STGMEDIUM m;
  if (FAILED(data->GetData(&f, &m))) return {};
  return ComPtr<IStorage>::Adopt(m.pstg);
}

// The leaves of the terminal with the paths of their tree nodes, and their rows.
bool CollectLeaves() {
  ComPtr<IStorage> root = Fetch(qmt::kSelElement, u"B1", 2);
  if (!root) return false;
  for (const auto& top : qmt::SplitList(qmt::ReadStreamText(root.Get(), u"Contains"))) {
    ComPtr<IStorage> topStorage;
    if (FAILED(root->OpenStorage(top.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, topStorage.Put())))
      return false;
    const std::string topName = qmt::Ansi(qmt::SplitList(qmt::ReadStreamText(topStorage.Get(), u"Info"))[0]);
    for (const auto& leaf : qmt::SplitList(qmt::ReadStreamText(topStorage.Get(), u"Contains"))) {
      Leaf l;
      l.id = leaf;
      ComPtr<IStorage> rows = Fetch(qmt::kSelParameters, leaf, 1);
      if (!rows) return false;
      const auto info = qmt::SplitList(qmt::ReadStreamText(rows.Get(), u"Info"));
      l.path = "Bench bay\\" + topName + "\\" + qmt::Ansi(info[0]);
      for (const auto& p : qmt::SplitList(qmt::ReadStreamText(rows.Get(), u"Contains")))
        l.rows.emplace_back(qmt::Ansi(p), qmt::Ansi(qmt::ReadStreamText(rows.Get(), p)) + "0");
      g_rows += l.rows.size();
      g_leaves.push_back(std::move(l));
    }
  }
  return !g_leaves.empty();
}

void Counters(benchmark::State& state) {
  state.counters["elements"] =
      benchmark::Counter(static_cast<double>(state.iterations() * g_leaves.size()), benchmark::Counter::kIsRate);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(state.iterations() * g_rows), benchmark::Counter::kIsRate);
}

void BM_ModuleGetData(benchmark::State& state) {
  ComPtr<IDataObject> data;
  g_module->QueryInterface(IID_IDataObject, data.PutVoid());
  for (auto _ : state) {
    for (const Leaf& l : g_leaves) {
      g_module->SelectData(qmt::kSelParameters, Bstr(l.id).Get(), 1);
      if (FAILED(tqv::bench::FetchBlock(data.Get()))) {
        state.SkipWithError("GetData failed");
        return;
      }
    }
  }
  Counters(state);
}
BENCHMARK(BM_ModuleGetData)->Unit(benchmark::kMillisecond);

void BM_ViewAddParameter(benchmark::State& state) {
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "WindowBenchHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, "WindowBenchHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr);
  std::unique_ptr<tqv::ui::HostedControl> view;
  if (FAILED(tqv::ui::HostedControl::Create(CLSID_QmtViewCtl, host, 203, RECT{0, 0, 800, 550}, nullptr, &view))) {
    state.SkipWithError("the view control is not there");
    return;
  }
  for (auto _ : state) {
    for (const Leaf& l : g_leaves) {
      qmtview::CallView(*view, qmtview::kDispClearForm, {});
      for (const auto& [id, info] : l.rows) qmtview::CallView(*view, qmtview::kDispAddParameter, {id, info});
    }
  }
  view->Close();
  DestroyWindow(host);
  Counters(state);
}
BENCHMARK(BM_ViewAddParameter)->Unit(benchmark::kMillisecond);

constexpr double kAimElementsPerSecond = 100;

void BM_WindowClickThrough(benchmark::State& state) {
  double clicked = 0, seconds = 0;
  for (auto _ : state) {
    bool allFound = true;
    const auto start = std::chrono::steady_clock::now();
    double clicking = 0;
    automation::OnNextDialog([&](HWND window) {
      const auto ready = std::chrono::steady_clock::now();
      g_readySeconds.push_back(std::chrono::duration<double>(ready - start).count());
      HWND tree = automation::FindByClass(window, "SysTreeView32");
      for (const Leaf& l : g_leaves) {
        if (automation::SelectTreeItem(tree, l.path)) continue;
        std::fprintf(stderr, "window_bench: no element %s in the tree\n", l.path.c_str());
        allFound = false;
      }
      clicking = std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
      EndDialog(window, IDOK);
    });
    const HRESULT hr = g_dialog->Open(Bstr(u"B1").Get(), nullptr, Bstr(u"Synth").Get(), Bstr(u"Station A/Bench bay").Get(),
                                      Bstr(u"bench").Get(), 3);
    if (FAILED(hr) || !allFound) {
      std::fprintf(stderr, "window_bench: Open answered 0x%08X\n", static_cast<unsigned>(hr));
      state.SkipWithError("the window could not be driven");
      return;
    }
    // The clicks alone: opening the instance and the window is the ready time.
    state.SetIterationTime(clicking);
    clicked += static_cast<double>(g_leaves.size());
    seconds += clicking;
  }
  Counters(state);
  state.counters["figure_elements_per_s"] = clicked / seconds;
  state.counters["reference_elements_per_s"] = kAimElementsPerSecond;
  state.counters["ratio"] = clicked / seconds / kAimElementsPerSecond;
  state.counters["aim_at_least"] = 1;
}
constexpr const char* kClickRun = "WindowClickThrough/aim:100_per_s";
BENCHMARK(BM_WindowClickThrough)->Name(kClickRun)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  int code = 0;
  CoInitialize(nullptr);
  {
    tqv::bench::SyntheticModuleClasses classes(true);
    bool ready = tqv::bench::PrepareSyntheticInstance(kParameters);
    CReg base;
    ready = ready && base.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase") == 0 && base.SetDWORD(3, "Level") == 0;
    ready = ready && SUCCEEDED(tqv::com::RegisterServerClass(qmtview::ViewClassRegistration(
                         (tqv::bench::BuildPrograms() / qmtview::kViewServerFileName).string())));
    ready = ready &&
            SUCCEEDED(CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdRun, g_module.PutVoid())) &&
            SUCCEEDED(g_module->Open(Bstr(u"B1").Get(), Bstr(u"").Get())) && CollectLeaves();
    std::unique_ptr<qmt::ClientSession> session;
    std::unique_ptr<qmt::CQmtDialog> dialog;
    if (ready) {
      // Without a print server the client says so once, answered by the unattended policy.
      session = std::make_unique<qmt::ClientSession>();
      dialog = std::make_unique<qmt::CQmtDialog>(*session);
      g_dialog = dialog.get();
    }
    if (!ready) {
      std::fprintf(stderr, "window_bench: the synthetic instance or the view control could not be prepared\n");
      code = 1;
    } else {
      std::printf("Synthetic terminal: %zu leaf elements, %zu rows\n", g_leaves.size(), g_rows);
      tqv::bench::RateReporter reporter;
      code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
      const auto& s = reporter.secondsPerIteration();
      auto rate = [&](const std::string& name, double per) { return s.count(name) ? per / s.at(name) : 0.0; };
      const double leaves = static_cast<double>(g_leaves.size()), rows = static_cast<double>(g_rows);
      const std::string clicks = std::string(kClickRun) + "/manual_time";
      const double module = rate("BM_ModuleGetData", leaves), window = rate(clicks, leaves);
      const double viewRows = rate("BM_ViewAddParameter", rows), windowRows = rate(clicks, rows);
      if (code == 0 && module > 0 && window > 0 && viewRows > 0) {
        std::printf("\nElements: window %.0f/s, the module's own GetData %.0f/s: %.3fx\n", window, module,
                    window / module);
        std::printf("Rows: window %.0f/s, the view control's AddParameter %.0f/s: %.3fx\n", windowRows, viewRows,
                    windowRows / viewRows);
        // Per element: what the module and the view control's rows take, and
        // the rest: the client's own steps, and the view's clearing, layout
        // and painting and its tree, which a live window adds to the rows.
        const double perModule = 1000 / module, perView = 1000 * (rows / leaves) / viewRows;
        const double perWindow = 1000 / window, own = perWindow - perModule - perView;
        std::printf("Per element: module %.2f ms, view control rows %.2f ms, window %.2f ms; the rest %.2f ms "
                    "(aim: no more than the module's)\n",
                    perModule, perView, perWindow, own);
      }
      if (!g_readySeconds.empty()) {
        double best = g_readySeconds.front(), first = g_readySeconds.front();
        for (double r : g_readySeconds) best = std::min(best, r);
        std::printf("First window ready after %.0f ms (best of %zu: %.0f ms; aim: within 1000 ms)\n", first * 1000,
                    g_readySeconds.size(), best * 1000);
      }
    }
    g_dialog = nullptr;
    dialog.reset();
    if (g_module) g_module->Close();
    g_module = nullptr;
  }
  CoUninitialize();
  return code;
}
