// The zip control's in-process server: DllGetClassObject hands out its class
// factory; DllRegisterServer/DllUnregisterServer write and remove its class
// entries under InprocServer32.
#include "outside/zipcontrol/zip_registration.h"

#include "platform/com/activation.h"
#include "platform/com/registration.h"
#include "outside/zipcontrol/zip_control.h"

#define ZIPCONTROL_EXPORT extern "C" __attribute__((visibility("default")))

ZIPCONTROL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_PolarZIP) return CLASS_E_CLASSNOTAVAILABLE;
  auto f = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::zipcontrol::NewZipControlFactory());
  if (!f) return E_OUTOFMEMORY;
  return f->QueryInterface(iid, out);
}

ZIPCONTROL_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

ZIPCONTROL_EXPORT HRESULT DllRegisterServer() {
  return tqv::zipcontrol::RegisterZipControl(
      tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

ZIPCONTROL_EXPORT HRESULT DllUnregisterServer() { return tqv::zipcontrol::UnregisterZipControl(); }
