// The in-process server QmdVkx700Config: DllGetClassObject, DllCanUnloadNow
// and the registration entry points.
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "qmdvkx700config/ConfigRegistration.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

#define TQV_EXPORT extern "C" __attribute__((visibility("default")))

TQV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_QmdVkx700ConfigObj) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<qmd::CQmdVkx700ConfigObj>());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

TQV_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

TQV_EXPORT HRESULT DllRegisterServer() {
  return tqv::com::RegisterServerClass(
      qmd::ConfigClassRegistration(tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer))));
}

TQV_EXPORT HRESULT DllUnregisterServer() {
  return tqv::com::UnregisterServerClass(qmd::ConfigClassRegistration(std::string()));
}
