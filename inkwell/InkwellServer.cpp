// The in-process server Inkwell: DllGetClassObject, DllCanUnloadNow and the
// registration entry points. The class object also makes the object
// aggregated.
#include "inkwell/InkwellBase.h"
#include "inkwell/InkwellRegistration.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"

#define TQV_EXPORT extern "C" __attribute__((visibility("default")))

TQV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_InkwellBase) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<inkwell::CInkwellBase, true>());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

TQV_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

TQV_EXPORT HRESULT DllRegisterServer() {
  return tqv::com::RegisterServerClass(
      inkwell::InkwellRegistration(tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer))));
}

TQV_EXPORT HRESULT DllUnregisterServer() {
  return tqv::com::UnregisterServerClass(inkwell::InkwellRegistration(std::string()));
}
