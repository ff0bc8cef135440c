// The client's element retrieval and packing on a synthetic module of 5,000
// parameters (built by the module generator in a machine of its own), with
// the module object in this process. GetElement (selection type 6 of the
// whole terminal: select, fetch the block, a fresh root storage, the block
// copied into it) is measured against the module's own GetData of the same
// block; the ratio printed at the end is the client's rate to the module's.
// Compress and Decompress (the instance packed into a .zpt file and taken
// back through the module) print megabytes per second of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "common/Reg.h"
#include "outside/langserver/language_server.h"
#include "outside/paramdb/param_database_object.h"
#include "outside/vkx700-module/module_folder.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/machine/machine.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

constexpr int kParameters = 5000;

class QuietTextServer : public tqv::com::Object<tqv::com::DispatchImpl<ILanguageServer>> {
 public:
  HRESULT OpenTextDatabase(BSTR) override { return S_OK; }
  HRESULT CloseTextDatabase() override { return S_OK; }
  HRESULT GetText(LONG, BSTR* text) override {
    *text = Bstr(u"").Detach();
    return S_OK;
  }
  HRESULT SetLanguage(BSTR) override { return S_OK; }
  HRESULT GetLanguage(BSTR* code) override {
    *code = Bstr(u"en").Detach();
    return S_OK;
  }
};

class OneObjectFactory : public tqv::com::Object<IClassFactory> {
 public:
  OneObjectFactory() : Object(NoModuleLock{}) {}
  IUnknown* object = nullptr;
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override { return object->QueryInterface(iid, out); }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

qmt::CQmtDialog* g_dialog = nullptr;
ComPtr<IQmdRun> g_module;  // a module object of its own, for the baseline
std::string g_zpt;
double g_zptBytes = 0;

void BM_ModuleGetData(benchmark::State& state) {
  ComPtr<IDataObject> data;
  g_module->QueryInterface(IID_IDataObject, data.PutVoid());
  for (auto _ : state) {
    g_module->SelectData(qmt::kSelParameters, Bstr(u"B1").Get(), qmt::kWholeInstance);
    FORMATETC f = qmt::ExchangeFormat(TYMED_HGLOBAL);
    STGMEDIUM m;
    if (FAILED(data->GetData(&f, &m))) {
      state.SkipWithError("GetData failed");
      return;
    }
    ReleaseStgMedium(&m);
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_ModuleGetData)->Unit(benchmark::kMillisecond);

void BM_ClientGetElement(benchmark::State& state) {
  const std::u16string instance = u"B1";
  for (auto _ : state) {
    if (FAILED(g_dialog->GetElement(qmt::kSelParameters, &instance, qmt::kWholeInstance))) {
      state.SkipWithError("GetElement failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_ClientGetElement)->Unit(benchmark::kMillisecond);

void BM_Compress(benchmark::State& state) {
  for (auto _ : state) {
    if (FAILED(g_dialog->CompressParameters(g_zpt))) {
      state.SkipWithError("Compress failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_zptBytes));
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
  for (auto _ : state) {
    if (FAILED(g_dialog->DecompressParameters(g_zpt))) {
      state.SkipWithError("Decompress failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_zptBytes));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

bool Prepare() {
  tqv::module::WriteModuleFolder(tqv::module::MakeSyntheticModel(kParameters), "Synth", "C:\\Modules\\Synth");
  CReg base, module, instance;
  if (base.Create(qmd::kQmtBaseKey) != 0 || module.Create(std::string(qmd::kModulesKey) + "\\Synth") != 0 ||
      instance.Create(std::string(qmd::kInstancesKey) + "\\B1") != 0)
    return false;
  base.SetString("C:\\Res\\texts.db", "ResourceDbPath");
  base.SetString("C:\\Inst\\", "InstanceDir");
  base.SetString("en", "Language");
  module.SetString("C:\\Modules\\Synth", "ModuleDir");
  module.SetString(tqv::com::GuidToString(CLSID_QmdVkx700Obj), "ServerCLSID");
  instance.SetString("Bench bay", "Name");
  instance.SetString("Synth", "Module");
  instance.SetString("C:\\Inst\\B1", "InstanceDir");
  instance.SetString("en", "Language");
  instance.SetString("1", "AmpereLevel");
  instance.SetString("Synth", "TerminalTypeDB");
  instance.SetString("1.0", "TerminalVersionDB");
  instance.SetDWORD(0, "ParameterSet");
  CreateDirectoryA("C:\\Inst", nullptr);
  CreateDirectoryA("C:\\Inst\\B1", nullptr);
  for (const char* ext : {".dat", ".opt", ".plc"})
    if (!CopyFileA((std::string("C:\\Modules\\Synth\\Synth") + ext).c_str(), (std::string("C:\\Inst\\B1\\B1") + ext).c_str(),
                   FALSE))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  // The module's packing questions are answered without a person.
  setenv("TQV_MSGBOX_ANSWER", "yes", 1);
  int code = 0;
  CoInitialize(nullptr);
  {
    ComPtr<QuietTextServer> text;
    QuietTextServer::Create<QuietTextServer>(nullptr, IID_IUnknown, text.PutVoid());
    ComPtr<OneObjectFactory> textFactory;
    OneObjectFactory::Create<OneObjectFactory>(nullptr, IID_IUnknown, textFactory.PutVoid());
    textFactory->object = text.Get();
    auto dbFactory = ComPtr<IClassFactory>::Adopt(tqv::paramdb::NewParamDatabaseFactory());
    auto cfgFactory = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<qmd::CQmdVkx700ConfigObj>());
    auto moduleFactory = ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
    DWORD c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    CoRegisterClassObject(CLSID_LanguageServer, textFactory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &c1);
    CoRegisterClassObject(CLSID_ParamDatabase, dbFactory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c2);
    CoRegisterClassObject(CLSID_QmdVkx700ConfigObj, cfgFactory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c3);
    CoRegisterClassObject(CLSID_QmdVkx700Obj, moduleFactory.Get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &c4);
    HRESULT hr = E_FAIL;
    std::unique_ptr<qmt::CQmtDialog> dialog;
    if (Prepare()) {
      dialog = std::make_unique<qmt::CQmtDialog>();
      g_dialog = dialog.get();
      g_zpt = (machine.work() / "B1.zpt").string();
      if (SUCCEEDED(hr = CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdRun,
                                          g_module.PutVoid())) &&
          SUCCEEDED(hr = g_module->Open(Bstr(u"B1").Get(), Bstr(u"").Get())) &&
          SUCCEEDED(hr = dialog->Compress(Bstr(u"B1").Get(), Bstr(u"Synth").Get(), Bstr::FromAnsi(g_zpt).Get(), 1)))
        g_zptBytes = static_cast<double>(std::filesystem::file_size(g_zpt));
    }
    if (FAILED(hr) || g_zptBytes == 0) {
      std::fprintf(stderr, "qmtclient_bench: the synthetic instance could not be prepared (0x%08X)\n", unsigned(hr));
      code = 1;
    } else {
      std::printf("Whole tree: %d parameters; packed instance: %.0f bytes\n", kParameters, g_zptBytes);
      tqv::bench::RateReporter reporter;
      code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
      if (code == 0) reporter.PrintRatesRelativeTo("BM_ModuleGetData", "parameters", "parameters");
    }
    g_dialog = nullptr;
    dialog.reset();
    if (g_module) g_module->Close();
    g_module = nullptr;
    for (DWORD c : {c1, c2, c3, c4}) CoRevokeClassObject(c);
  }
  CoUninitialize();
  return code;
}
