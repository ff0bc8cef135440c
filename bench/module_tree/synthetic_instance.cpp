/*
 * Prepares a generated module instance for benchmarks and registers in-process class objects for
 * the classes it needs. SyntheticModuleClasses registers the parameter database and configuration
 * factories, and optionally the module object's, keeping the cookies so its destructor can revoke
 * them. It must be alive while objects of those classes are created. PrepareSyntheticInstance
 * writes the module folder, the base, module and instance registry keys and the instance files,
 * and must succeed before the instance is opened. FetchBlock times the module's block form of
 * GetData and releases the medium at once.
 */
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

// REGCLS_MULTIPLEUSE lets one registration serve every creation; the cookie starts at zero and the
// destructor revokes only nonzero ones.
DWORD Register(REFCLSID clsid, IClassFactory* factory, DWORD context) {
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, factory, context, REGCLS_MULTIPLEUSE, &cookie);
  return cookie;
}

}  // namespace

SyntheticModuleClasses::SyntheticModuleClasses(bool moduleObject) {
  // The local ComPtrs release their references at the end of the constructor; COM keeps its own
  // reference to a registered factory while it is registered.
  auto database = ComPtr<IClassFactory>::Adopt(tqv::paramdb::NewParamDatabaseFactory());
  auto config = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<qmd::CQmdVkx700ConfigObj>());
  // Slots are fixed: 0 database, 1 configuration, 2 module object (left zero when not requested).
  cookies_[0] = Register(CLSID_ParamDatabase, database.Get(), CLSCTX_INPROC_SERVER);
  cookies_[1] = Register(CLSID_QmdVkx700ConfigObj, config.Get(), CLSCTX_INPROC_SERVER);
  if (moduleObject) {
    auto module = ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
    // Registered for both in-process and local-server activation, so either context resolves to
    // this process's factory.
    cookies_[2] = Register(CLSID_QmdVkx700Obj, module.Get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
  }
}

SyntheticModuleClasses::~SyntheticModuleClasses() {
  // Zero slots were never registered and are skipped.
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
  // The medium is released only on success; on failure it is left untouched.
  if (SUCCEEDED(hr)) ReleaseStgMedium(&m);
  return hr;
}

bool PrepareSyntheticInstance(int parameters, const std::string& module, const std::string& instance) {
  // With the defaults: C:\Modules\Synth and C:\Inst\B1.
  const std::string moduleDir = "C:\\Modules\\" + module, instanceDir = "C:\\Inst\\" + instance;
  tqv::module::WriteModuleFolder(tqv::module::MakeSyntheticModel(parameters), module, moduleDir);
  CReg base, moduleKey, instanceKey;
  // Short-circuits: the first key that fails to be created returns false before later keys are
  // created or any value is written.
  if (base.Create(qmd::kQmtBaseKey) != 0 || moduleKey.Create(std::string(qmd::kModulesKey) + "\\" + module) != 0 ||
      instanceKey.Create(std::string(qmd::kInstancesKey) + "\\" + instance) != 0)
    return false;
  base.SetString("C:\\Res\\texts.db", "ResourceDbPath");
  base.SetString("C:\\Inst\\", "InstanceDir");
  base.SetString("en", "Language");
  moduleKey.SetString(moduleDir, "ModuleDir");
  moduleKey.SetString(tqv::com::GuidToString(CLSID_QmdVkx700Obj), "ServerCLSID");
  instanceKey.SetString("Bench bay", "Name");
  instanceKey.SetString(module, "Module");
  instanceKey.SetString(instanceDir, "InstanceDir");
  instanceKey.SetString("en", "Language");
  instanceKey.SetString("1", "AmpereLevel");
  instanceKey.SetString(module, "TerminalTypeDB");
  instanceKey.SetString("1.0", "TerminalVersionDB");
  instanceKey.SetDWORD(0, "ParameterSet");
  // Results are not checked, so an existing folder is not an error; a missing folder makes the
  // copies below fail instead.
  CreateDirectoryA("C:\\Inst", nullptr);
  CreateDirectoryA(instanceDir.c_str(), nullptr);
  // Each module file is copied under the instance's name, e.g. Synth.dat to B1.dat; FALSE
  // overwrites files from an earlier run.
  for (const char* ext : {".dat", ".opt", ".plc"})
    if (!CopyFileA((moduleDir + "\\" + module + ext).c_str(), (instanceDir + "\\" + instance + ext).c_str(), FALSE))
      return false;
  return true;
}

}  // namespace tqv::bench
