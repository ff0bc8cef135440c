#include "bench/module_tree/synthetic_instance.h"

#include <string>

#include "common/Reg.h"
#include "outside/paramdb/param_database_object.h"
#include "outside/vkx700-module/module_folder.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

namespace tqv::bench {

namespace {

using tqv::com::ComPtr;

DWORD Register(REFCLSID clsid, IClassFactory* factory, DWORD context) {
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, factory, context, REGCLS_MULTIPLEUSE, &cookie);
  return cookie;
}

}  // namespace

SyntheticModuleClasses::SyntheticModuleClasses(bool moduleObject) {
  auto database = ComPtr<IClassFactory>::Adopt(tqv::paramdb::NewParamDatabaseFactory());
  auto config = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<qmd::CQmdVkx700ConfigObj>());
  cookies_[0] = Register(CLSID_ParamDatabase, database.Get(), CLSCTX_INPROC_SERVER);
  cookies_[1] = Register(CLSID_QmdVkx700ConfigObj, config.Get(), CLSCTX_INPROC_SERVER);
  if (moduleObject) {
    auto module = ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
    cookies_[2] = Register(CLSID_QmdVkx700Obj, module.Get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
  }
}

SyntheticModuleClasses::~SyntheticModuleClasses() {
  for (unsigned long c : cookies_)
    if (c) CoRevokeClassObject(static_cast<DWORD>(c));
}

HRESULT FetchBlock(IDataObject* data) {
  FORMATETC f;
  f.cfFormat = 1;
  f.lindex = -1;
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM m;
  const HRESULT hr = data->GetData(&f, &m);
  if (SUCCEEDED(hr)) ReleaseStgMedium(&m);
  return hr;
}

bool PrepareSyntheticInstance(int parameters) {
  tqv::module::WriteModuleFolder(tqv::module::MakeSyntheticModel(parameters), "Synth", "C:\\Modules\\Synth");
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

}  // namespace tqv::bench
