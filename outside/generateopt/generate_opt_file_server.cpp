// The in-process server of GenerateOptFile: DllGetClassObject,
// DllCanUnloadNow and the registration entry points.
#include "outside/generateopt/generate_opt_file_object.h"
#include "platform/com/activation.h"

#define TQV_EXPORT extern "C" __attribute__((visibility("default")))

TQV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_GenerateOptFile) return CLASS_E_CLASSNOTAVAILABLE;
  auto f = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::generateopt::NewGenerateOptFileFactory());
  return f->QueryInterface(iid, out);
}

TQV_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

TQV_EXPORT HRESULT DllRegisterServer() {
  return tqv::com::RegisterServerClass(tqv::generateopt::GenerateOptFileRegistration(
      tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer))));
}

TQV_EXPORT HRESULT DllUnregisterServer() {
  return tqv::com::UnregisterServerClass(tqv::generateopt::GenerateOptFileRegistration(std::string()));
}
