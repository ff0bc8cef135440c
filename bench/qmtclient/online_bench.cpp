// The parameter setting window's Read All and Write All against the
// simulated terminal, on the sample module's terminal and on a synthetic
// terminal of 5,000 parameters, everything in this process (the
// communication manager's stand-in served here as its local server).
// Measured in the same run against the module's own SelectData + ReadData
// and SelectData + WriteData of the whole instance on a module object of its
// own. The window's commands are picked from its menu as a person would:
// Read All answered with Cancel in the save-or-compare dialog, Write All
// with OK to its question; the read-back after a write is off (the
// customize flag "0;"), so both sides move the same data once.
// Prints each command's time beside the module's and their ratio (aim: the
// window adds less than a fifth, ratio below 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "bench/module_tree/synthetic_instance.h"
#include "bench/support/bench_machine.h"
#include "bench/support/build_programs.h"
#include "bench/support/run_benchmarks.h"
#include "common/Reg.h"
#include "outside/linkhub/linkhub_object.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/registration.h"
#include "platform/fs/native_files.h"
#include "platform/testing/machine_folder.h"
#include "platform/ui/automation.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"
#include "qmtview/ViewRegistration.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
namespace automation = tqv::ui::automation;
using Clock = std::chrono::steady_clock;

constexpr int kParameters = 5000;
constexpr const char* kQmtKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt";

struct Terminal {
  std::u16string id;
  std::u16string module;
  std::u16string path;  // the window's external path
  ComPtr<IQmdRun> run;  // the module object of the baseline
};
std::map<std::string, Terminal> g_terminals;  // "Sample", "Synthetic"
// Seconds per operation ("Sample/Read", ...) of the module's own transfers
// and of the window's commands.
std::map<std::string, double> g_moduleSeconds;
std::map<std::string, double> g_windowSeconds;

// The operations the simulated terminal has recorded that begin with word
// ("Read group", "Write group"): proof that a command reached the terminal.
size_t TerminalOperations(const std::u16string& id, const std::string& word) {
  size_t n = 0;
  std::string ansi(id.begin(), id.end());
  for (const auto& line :
       tqv::linkhub::ReadLines(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder(ansi), "transcript.txt")))
    n += line.rfind(word, 0) == 0 ? 1 : 0;
  return n;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

enum class Op { kRead, kWrite };
const char* OpName(Op op) { return op == Op::kRead ? "Read" : "Write"; }

// The module's own transfer of the whole instance.
HRESULT ModuleTransfer(Terminal& t, Op op) {
  HRESULT hr = t.run->SelectData(qmt::kSelParameters, Bstr(t.id).Get(), qmt::kWholeInstance);
  if (FAILED(hr)) return hr;
  return op == Op::kRead ? t.run->ReadData(0) : t.run->WriteData();
}

// The window of a real Open on the terminal; each iteration runs the
// module's own transfer on the baseline object, then picks the command from
// the window's menu and times it until the handler has returned. The two
// alternate, so that a change in the machine's load reaches both alike. The
// iteration time is the window's; "ratio" is the window's total over the
// module's.
void BM_Command(benchmark::State& state, const std::string& terminal, Op op) {
  Terminal& t = g_terminals.at(terminal);
  qmt::ClientSession session;
  qmt::CQmtDialog dialog{session};
  if (FAILED(dialog.Session().put_NavigationEnvironment(Bstr(u"WEB").Get()))) {
    state.SkipWithError("the window's environment could not be set");
    return;
  }
  bool picked = true;
  HRESULT moduleResult = S_OK;
  double total = 0, moduleTotal = 0;
  const std::string word = op == Op::kRead ? "Read group" : "Write group";
  const size_t before = TerminalOperations(t.id, word);
  automation::Begin();  // clears the queues: before the first answer
  automation::OnNextDialog([&](HWND window) {
    for (auto _ : state) {
      const auto moduleStart = Clock::now();
      const HRESULT m = ModuleTransfer(t, op);
      moduleTotal += Since(moduleStart);
      if (FAILED(m)) moduleResult = m;
      if (op == Op::kRead) {
        automation::OnNextDialog([](HWND saveOrCompare) { EndDialog(saveOrCompare, IDCANCEL); });
      } else {
        automation::AnswerMessageBox(IDOK);
      }
      const auto start = Clock::now();
      picked = picked && automation::PickMenuItem(window, op == Op::kRead ? qmt::ID_ONLINE_READ_ALL : qmt::ID_ONLINE_WRITE_ALL);
      const double took = Since(start);
      state.SetIterationTime(took);
      total += took;
    }
    EndDialog(window, IDOK);
  });
  const HRESULT hr = dialog.Open(Bstr(t.id).Get(), nullptr, Bstr(t.module).Get(), Bstr(t.path).Get(),
                                 Bstr(u"bench").Get(), 3);
  const auto unexpected = automation::End();
  for (const auto& u : unexpected) std::fprintf(stderr, "online_bench: %s\n", u.c_str());
  if (FAILED(moduleResult)) {
    std::fprintf(stderr, "online_bench: the module's %s answered 0x%08X\n", OpName(op),
                 static_cast<unsigned>(moduleResult));
    state.SkipWithError("the module's transfer failed");
    return;
  }
  if (FAILED(hr) || !picked || !unexpected.empty()) {
    std::fprintf(stderr, "online_bench: Open answered 0x%08X\n", static_cast<unsigned>(hr));
    state.SkipWithError("the window could not be driven");
    return;
  }
  // The module's transfers and the window's each reached the terminal.
  if (TerminalOperations(t.id, word) < before + 2 * static_cast<size_t>(state.iterations())) {
    state.SkipWithError("the window's command did not reach the terminal");
    return;
  }
  const std::string key = terminal + "/" + OpName(op);
  const double iterations = static_cast<double>(state.iterations());
  g_windowSeconds[key] = total / iterations;
  g_moduleSeconds[key] = moduleTotal / iterations;
  state.counters["ratio"] = total / moduleTotal;
}

void RegisterAll() {
  for (const char* terminal : {"Sample", "Synthetic"}) {
    const int iterations = std::string(terminal) == "Sample" ? 20 : 10;
    for (Op op : {Op::kRead, Op::kWrite}) {
      const std::string name = std::string("BM_") + OpName(op) + "All/" + terminal;
      benchmark::RegisterBenchmark(name.c_str(), BM_Command, std::string(terminal), op)
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// The sample module's instance S1 made through the module's configuration
// object, as the tool's set-up makes instances (it registers the instance
// with the communication manager too).
bool PrepareSampleInstance(const std::filesystem::path& driveC) {
  const auto share = tqv::bench::BuildPrograms().parent_path() / "share" / "Modules" / "VKx700";
  std::error_code error;
  std::filesystem::copy(share, driveC / "Modules" / "VKx700",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        error);
  if (error) return false;
  CReg base, module;
  if (base.Open(std::string(kQmtKey) + "\\QmtBase") != 0 || module.Create(std::string(kQmtKey) + "\\Modules\\VKx700") != 0)
    return false;
  base.SetString("2.1", "CurrentVersion");
  base.SetString("3", "CurrentRevision");
  module.SetString("C:\\Modules\\VKx700", "ModuleDir");
  module.SetString(tqv::com::GuidToString(CLSID_QmdVkx700Obj), "ServerCLSID");
  ComPtr<IQmdConfig> config;
  if (FAILED(CoCreateInstance(CLSID_QmdVkx700ConfigObj, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdConfig,
                              config.PutVoid())))
    return false;
  return SUCCEEDED(config->CreateInstance(Bstr(u"S1").Get(), Bstr(u"Sample bay").Get(), Bstr(u"VKx700").Get(),
                                          Bstr(u"en").Get()));
}

// A module object of the baseline on the terminal, with a first read that
// takes the terminal's options, so that neither side asks for them later.
bool OpenBaseline(Terminal& t) {
  if (FAILED(CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdRun, t.run.PutVoid())) ||
      FAILED(t.run->Open(Bstr(t.id).Get(), Bstr(u"").Get())) ||
      FAILED(t.run->put_NavigationEnvironment(Bstr(u"WEB").Get())))
    return false;
  return SUCCEEDED(ModuleTransfer(t, Op::kRead)) && ModuleTransfer(t, Op::kRead) == S_OK;
}

void PrintFigures() {
  std::printf("\n");
  for (const auto& [key, window] : g_windowSeconds) {
    if (!g_moduleSeconds.count(key)) continue;
    const double module = g_moduleSeconds.at(key);
    std::printf("%s All: window %.1f ms, the module's own %.1f ms: %.3fx (aim: below 1.2x)\n", key.c_str(),
                window * 1000, module * 1000, window / module);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  int code = 0;
  CoInitialize(nullptr);
  {
    tqv::bench::SyntheticModuleClasses classes(true);
    DWORD hubCookie = 0;
    auto hub = ComPtr<IClassFactory>::Adopt(tqv::linkhub::NewLinkhubFactory());
    bool ready = SUCCEEDED(
        CoRegisterClassObject(CLSID_Linkhub, hub.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &hubCookie));
    ready = ready && tqv::bench::PrepareSyntheticInstance(kParameters) &&
            SUCCEEDED(tqv::linkhub::AddInstanceEntry({"B1", "0", "Synth", {}}));
    CReg base;
    ready = ready && base.Open(std::string(kQmtKey) + "\\QmtBase") == 0 && base.SetDWORD(3, "Level") == 0 &&
            base.SetString("0;", "CustomizeMask") == 0;
    ready = ready && SUCCEEDED(tqv::com::RegisterServerClass(qmtview::ViewClassRegistration(
                         (tqv::bench::BuildPrograms() / qmtview::kViewServerFileName).string())));
    ready = ready && PrepareSampleInstance(machine.driveC());
    g_terminals["Sample"] = {u"S1", u"VKx700", u"Station A/Sample bay", {}};
    g_terminals["Synthetic"] = {u"B1", u"Synth", u"Station A/Bench bay", {}};
    for (auto& [name, t] : g_terminals) {
      if (!ready) break;
      ready = OpenBaseline(t);
      if (!ready) std::fprintf(stderr, "online_bench: the %s terminal could not be read\n", name.c_str());
    }
    if (!ready) {
      std::fprintf(stderr, "online_bench: the terminals could not be prepared\n");
      code = 1;
    } else {
      RegisterAll();
      code = tqv::bench::RunBenchmarks(argc, argv);
      PrintFigures();
    }
    for (auto& [name, t] : g_terminals) {
      if (t.run) t.run->Close();
      t.run = nullptr;
    }
    if (hubCookie) CoRevokeClassObject(hubCookie);
  }
  CoUninitialize();
  return code;
}
