// QMTparam.ini in its full form for 2,000 parameter definitions of a
// synthetic module (the client fetching each element's parameters from the
// module object in this process, building the lines and writing the file),
// against writing the same sections and lines with CIniFile alone; the ratio
// printed at the end is each run's rate to the plain write's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "bench/module_tree/synthetic_instance.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "common/IniFile.h"
#include "common/Reg.h"
#include "platform/com/apartment.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"

namespace {

using tqv::com::Bstr;

// The synthetic instance is prepared with this many parameters, and main goes on only if at least
// kDefinitions of them are collected from its tree; otherwise it prints how many it found and
// returns 1.
constexpr int kParameters = 5000;
// This is how many collected parameters get a definition line. Both benchmarks report iterations
// times this as items, so the printed ratio compares rates per definition.
constexpr int kDefinitions = 2000;

// main sets this before any benchmark runs and clears it before the dialog is destroyed.
// BM_HandOverFull dereferences it unchecked, so benchmarks may run only while it is set.
qmt::CQmtDialog* g_dialog = nullptr;
// main fills this by reading back QMTparam.ini after one hand-over. BM_IniFileWrite replays its
// sections and keys, so both runs write the same content.
CIniFile g_written;  // the hand-over as the client wrote it, read back
// This file sits in the bench machine's work folder, away from the Hexmire folder, so the plain
// write never replaces the client's QMTparam.ini.
std::string g_plainFile;

// Each iteration repeats the whole hand-over through the dialog. The output folder is discarded,
// and a false return ends the run with an error instead of timing a partial write.
void BM_HandOverFull(benchmark::State& state) {
  for (auto _ : state) {
    std::string folder;
    if (!g_dialog->WriteHexmireHandOver(&folder)) {
      state.SkipWithError("the hand-over was not written");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kDefinitions);
}
BENCHMARK(BM_HandOverFull)->Unit(benchmark::kMillisecond);

void BM_IniFileWrite(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh object per iteration, so every pass builds all sections from empty before writing,
    // as the hand-over does.
    CIniFile ini(g_plainFile);
    // Sections are walked by index. The key count is looked up by section name, while key names
    // and values are looked up by section and key index.
    for (int s = 0; s < g_written.GetSectionCount(); ++s) {
      const std::string section = g_written.GetSectionName(s);
      for (int k = 0; k < g_written.GetKeyCount(section); ++k)
        ini.SetValue(section, g_written.GetKeyName(s, k), g_written.GetKeyValue(s, k), true);
    }
    if (!ini.WriteFile()) {
      state.SkipWithError("write failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kDefinitions);
}
BENCHMARK(BM_IniFileWrite)->Unit(benchmark::kMillisecond);

// The (element, parameter) pairs of the instance's parameter tree.
void CollectParameters(IStorage* storage, const std::string& element, std::vector<std::pair<std::string, std::string>>* out) {
  // The walk is depth-first: each child storage recurses with its own name as the element. Streams
  // directly under the root (element still empty) are skipped, as are those named Info and
  // Contains. For example, a storage E1 holding Info, Contains and P1 adds only ("E1", "P1").
  tqv::com::ComPtr<IEnumSTATSTG> e;
  if (FAILED(storage->EnumElements(0, nullptr, 0, e.Put()))) return;
  STATSTG st;
  // Next returns S_OK only while it filled an entry, so any other result ends the walk.
  while (e->Next(1, &st, nullptr) == S_OK) {
    const std::string name = tqv::text::WideToAnsi(st.pwcsName);
    if (st.type == STGTY_STORAGE) {
      tqv::com::ComPtr<IStorage> child;
      if (SUCCEEDED(storage->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Put())))
        CollectParameters(child.Get(), name, out);
    } else if (!element.empty() && name != "Info" && name != "Contains") {
      out->emplace_back(element, name);
    }
    // Next allocates each entry's name. It is freed for every entry, skipped ones included, after
    // being copied into name.
    CoTaskMemFree(st.pwcsName);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  setenv("TQV_MSGBOX_ANSWER", "ok", 1);
  // This stays 1 unless the benchmarks actually run, in which case it becomes their result.
  int code = 1;
  // The inner block makes the session, the dialog and the class registrations go away before
  // CoUninitialize.
  CoInitialize(nullptr);
  {
    tqv::bench::SyntheticModuleClasses classes(true);
    std::unique_ptr<qmt::ClientSession> session;
    std::unique_ptr<qmt::CQmtDialog> dialog;
    std::vector<std::pair<std::string, std::string>> parameters;
    const std::string folder = "C:\\Hexmire";
    if (tqv::bench::PrepareSyntheticInstance(kParameters)) {
      session = std::make_unique<qmt::ClientSession>();
      dialog = std::make_unique<qmt::CQmtDialog>(*session);
      g_dialog = dialog.get();
      const std::u16string instance = u"B1";
      // The steps run in order and stop at the first failure: interfaces from the "Synth" server,
      // open instance B1, its info, then its whole parameter tree. Only then is the tree collected
      // from the dialog's root storage.
      if (SUCCEEDED(dialog->Session().GetInterfacesFromServer(Bstr(u"Synth").Get())) &&
          SUCCEEDED(dialog->Session().OpenModuleInstance(instance)) && SUCCEEDED(dialog->Session().GetInstanceInfo(instance)) &&
          SUCCEEDED(dialog->GetElement(qmt::kSelParameters, &instance, qmt::kWholeInstance)))
        CollectParameters(dialog->RootStorage(), "", &parameters);
    }
    if (parameters.size() >= static_cast<size_t>(kDefinitions)) {
      // The zone plotter's folder with a definition of 2,000 of the parameters.
      CreateDirectoryA(folder.c_str(), nullptr);
      // This registry value points the client at the folder that holds Hexmire.ini and the
      // module's definitions.
      CReg key;
      key.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire");
      key.SetString(folder, "Hexmirepath");
      const std::string module = dialog->InstanceInfo().GetModule().Ansi();
      tqv::fs::WriteFileAtomic(folder + "\\Hexmire.ini", "[" + module + "]\r\nPath=C:\\Zones\r\n");
      // The definitions file is named after the module. Each of the first 2,000 pairs becomes a
      // key in its element's section, valued "Definition i"; for example, the first pair gets
      // "Definition 0".
      CIniFile definitions(folder + "\\" + module + ".ini");
      for (int i = 0; i < kDefinitions; ++i)
        definitions.SetValue(parameters[static_cast<size_t>(i)].first, parameters[static_cast<size_t>(i)].second,
                             "Definition " + std::to_string(i), true);
      definitions.WriteFile();
      std::string unused;
      g_plainFile = (machine.work() / "plain.ini").string();
      // One hand-over is written before the benchmarks so that the file exists to read back into
      // g_written.
      if (dialog->WriteHexmireHandOver(&unused)) {
        g_written.SetFileName(folder + "\\QMTparam.ini");
        g_written.ReadFile();
        std::printf("QMTparam.ini: %d definitions of %zu parameters\n", kDefinitions, parameters.size());
        tqv::bench::RateReporter reporter;
        code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
        // The rates are printed relative to the plain write only when the benchmarks returned 0.
        if (code == 0) reporter.PrintRatesRelativeTo("BM_IniFileWrite", "definitions", "definitions");
      }
    } else {
      std::fprintf(stderr, "handover_bench: the synthetic instance could not be prepared (%zu parameters)\n",
                   parameters.size());
    }
    // The pointer is cleared before the dialog it points to is destroyed, and the dialog goes
    // while the session and the synthetic classes still exist.
    g_dialog = nullptr;
    dialog.reset();
  }
  CoUninitialize();
  return code;
}
