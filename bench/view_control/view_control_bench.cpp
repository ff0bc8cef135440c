// The parameter view control through its dispatch interface, hosted as a
// host does it: 5,000 tree nodes and 1,000 parameter rows, against creating
// as many plain toolkit tree items and edit controls in the same run; and
// the rows' check and format of typed values against parsing the same texts
// with strtod. Prints nodes/s, rows/s, checks/s and their ratios, and the
// time of one 1,000-row element (aim: within half a second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls.h"
#include "qmtview/QmtViewObject.h"
#include "qmtview/RegistryHandling.h"
#include "qmtview/ValueController.h"
#include "qmtview/ViewCalls.h"

namespace {

using namespace qmtview;

// Each benchmark reports its iterations times one of these counts as items, so the rates read per
// node, per row or per text.
constexpr int kNodes = 5000;
constexpr int kRows = 1000;
constexpr int kTexts = 10000;

// Host creates this on first use, and every benchmark's windows share it; main destroys it after
// the run if it exists.
HWND g_host = nullptr;

HWND Host() {
  if (!g_host) {
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ViewBenchHost";
    RegisterClassA(&wc);
    g_host = CreateWindowExA(0, "ViewBenchHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, nullptr, nullptr, nullptr,
                             nullptr);
  }
  return g_host;
}

std::unique_ptr<tqv::ui::HostedControl> MakeControl() {
  std::unique_ptr<tqv::ui::HostedControl> c;
  // Hosts the view control by its CLSID under the popup with control ID 203. The class is found
  // through the factory that main registers before the run, and c is returned as Create leaves it.
  tqv::ui::HostedControl::Create(CLSID_QmtViewCtl, Host(), 203, RECT{0, 0, 880, 580}, nullptr, &c);
  return c;
}

// Node IDs and info strings: 50 elements with 99 children each and a root.
std::vector<std::pair<std::string, std::string>> NodeInfos() {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("T", "\nTerminal\nTerm\nTerm");
  // Each element adds itself and up to 98 leaves, 99 nodes in all. The root and 50 full elements
  // make 4,951 nodes, so a 51st element takes 48 leaves and the list stops at exactly kNodes.
  for (int e = 0; static_cast<int>(out.size()) < kNodes; ++e) {
    const std::string element = "E" + std::to_string(e);
    // The first line of an info string holds the ID of the node it hangs under: "T" for elements,
    // the element for leaves, and empty for the root.
    out.emplace_back(element, "T\nElement " + std::to_string(e) + "\nClsdFold\nOpenFold");
    for (int p = 0; p < 98 && static_cast<int>(out.size()) < kNodes; ++p) {
      out.emplace_back(element + "." + std::to_string(p), element + "\nLeaf " + std::to_string(p) + "\nDoc\nSelDoc");
    }
  }
  return out;
}

// Parameter info strings as the module writes them: text, number and drop-down rows.
std::vector<std::pair<std::string, std::string>> RowInfos() {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < kRows; ++i) {
    std::string fields;
    // The rows cycle through three kinds, so the 1,000 rows are 334 "RE" rows with a unit and
    // range, 333 "INT" rows with choices and 333 "STR" rows.
    switch (i % 3) {
      case 0:
        fields = "Reach " + std::to_string(i) +
                 "\nOhm\nReactive reach\n0.05 - 500\n0.01\nRE\nRW\n\n16.00\t\n16.00\t16.00\t\n";
        break;
      case 1:
        fields = "Mode " + std::to_string(i) + "\n\nOperation\n0 - 1\n1\nINT\nRW\n0=Off\t1=On\t\n1\t\n1\t0\t\n";
        break;
      default:
        fields = "Name " + std::to_string(i) + "\n\nStation name\n0 - 32\n\nSTR\nRW\n\nNorth\t\nNorth\t\n";
        break;
    }
    out.emplace_back(std::to_string(10000 + i), fields + "0");
  }
  return out;
}

void BM_PlainTreeItems(benchmark::State& state) {
  for (auto _ : state) {
    HWND tree =
        CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 500, Host(), nullptr, nullptr, nullptr);
    HTREEITEM root = nullptr, parent = nullptr;
    for (int i = 0; i < kNodes; ++i) {
      std::string text = "Item " + std::to_string(i);
      TVINSERTSTRUCTA ins;
      // This has the same shape as NodeInfos: item 0 is the root, and items 1, 100, 199 and so on
      // hang under it, each becoming the parent of the next 98 items.
      ins.hParent = i == 0 ? TVI_ROOT : (i % 99 == 1 ? root : parent);
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
      ins.item.pszText = text.data();
      ins.item.lParam = i;
      auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
      if (i == 0) root = item;
      if (i % 99 == 1) parent = item;
    }
    // Destroying the tree stays out of the time, as the view's clear does in BM_ViewNodes, so both
    // rates count insertion only.
    state.PauseTiming();
    DestroyWindow(tree);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_ViewNodes(benchmark::State& state) {
  const auto infos = NodeInfos();
  auto control = MakeControl();
  for (auto _ : state) {
    for (const auto& [id, info] : infos) CallView(*control, kDispAddNode, {id, info});
    state.PauseTiming();
    // Clearing without timing lets each iteration add the same IDs to an empty tree again.
    CallView(*control, kDispClearTree, {});
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  control->Close();
}

void BM_PlainEdits(benchmark::State& state) {
  for (auto _ : state) {
    HWND holder =
        CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 500, Host(), nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      // Each edit gets child ID i + 1 and a 25-pixel row of its own, one control for each row that
      // BM_ViewRows adds.
      CreateWindowExA(0, "Edit", "16.00", WS_CHILD | WS_VISIBLE | WS_BORDER, 248, i * 25, 105, 21, holder,
                      reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(i + 1)), nullptr, nullptr);
    }
    state.PauseTiming();
    DestroyWindow(holder);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ViewRows(benchmark::State& state) {
  const auto infos = RowInfos();
  auto control = MakeControl();
  // View 1 is selected once, before any row is added; each iteration then adds all kRows rows and
  // clears the form without timing.
  CallView(*control, kDispSelectView, {1L});
  for (auto _ : state) {
    for (const auto& [id, info] : infos) CallView(*control, kDispAddParameter, {id, info});
    state.PauseTiming();
    CallView(*control, kDispClearForm, {});
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  control->Close();
}

std::vector<std::string> Texts() {
  std::vector<std::string> out;
  out.reserve(kTexts);
  for (int i = 0; i < kTexts; ++i) {
    // The texts repeat every 1,000 indices; for example, i = 10 gives "10,370". Under the C locale
    // strtod stops at the comma, while the controller gets the whole text.
    out.push_back(std::to_string(i % 500) + "," + std::to_string((i * 37) % 1000));
  }
  return out;
}

void BM_Strtod(benchmark::State& state) {
  const auto texts = Texts();
  double sum = 0;
  for (auto _ : state) {
    for (const auto& t : texts) sum += std::strtod(t.c_str(), nullptr);
  }
  // Using the sum keeps the parse loop from being optimised away; n below does the same.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_CheckAndFormat(benchmark::State& state) {
  const auto texts = Texts();
  ValueController c;
  // Set up like the "RE" rows of RowInfos: range 0.05 to 500, step 0.01.
  c.SetValueType("RE");
  c.SetRange("0.05 - 500");
  c.SetStepSize("0.01");
  size_t n = 0;
  for (auto _ : state) {
    // FormatValue runs only for texts that Check accepts; summing the output lengths keeps the
    // work of both calls observable.
    for (const auto& t : texts) n += c.Check(t) ? c.FormatValue(t).size() : 0;
  }
  benchmark::DoNotOptimize(n);
  state.SetItemsProcessed(state.iterations() * kTexts);
}

BENCHMARK(BM_PlainTreeItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAndFormat)->Unit(benchmark::kMillisecond);

void PrintRatio(const tqv::bench::RateReporter& r, const char* what, const char* run, const char* base,
                const char* baseWhat) {
  // Nothing is printed when either run is missing from the rates, for example when filtered out,
  // or when the baseline rate is not positive. Otherwise 50,000/s against 200,000/s prints 0.250
  // x.
  auto a = r.rates().find(run), b = r.rates().find(base);
  if (a == r.rates().end() || b == r.rates().end() || b->second <= 0) return;
  std::printf("%-34s %12.0f %s/s   %6.3f x %s (%.0f/s)\n", run, a->second, what, a->second / b->second, baseWhat,
              b->second);
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  HKEY h = nullptr;
  DWORD level = 3;
  // The Level value is written under the view's base key before any control is made.
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, RegistryHandling::kQmtBaseKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                  nullptr);
  RegSetValueExA(h, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
  RegCloseKey(h);
  CoInitialize(nullptr);
  // Registering the factory in process lets MakeControl create the control by CLSID; the cookie
  // revokes it after the run.
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<CQmtViewCtl>());
  DWORD cookie = tqv::com::RegisterInProcessFactory(CLSID_QmtViewCtl, factory.Get());
  tqv::bench::RateReporter reporter;
  int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (code == 0) {
    std::printf("\n");
    PrintRatio(reporter, "nodes", "BM_ViewNodes", "BM_PlainTreeItems", "plain tree items");
    PrintRatio(reporter, "rows", "BM_ViewRows", "BM_PlainEdits", "plain edit controls");
    PrintRatio(reporter, "values", "BM_CheckAndFormat", "BM_Strtod", "strtod");
    // The BM_ViewRows entry, one iteration that adds all 1,000 rows, is printed against the
    // half-second aim.
    auto rows = reporter.secondsPerIteration().find("BM_ViewRows");
    if (rows != reporter.secondsPerIteration().end()) {
      std::printf("One %d-row element: %.3f s (aim: within 0.5 s)\n", kRows, rows->second);
    }
  }
  if (g_host) DestroyWindow(g_host);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return code;
}
