// The bridge's in-process server: DllGetClassObject hands out its class
// factory; DllRegisterServer/DllUnregisterServer write and remove its class
// entries under InprocServer32.
#include "outside/iec61850bridge/bridge.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "platform/com/activation.h"
#include "platform/com/registration.h"

#define BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

BRIDGE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_Iec61850Bridge) return CLASS_E_CLASSNOTAVAILABLE;
  auto f = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::iec61850bridge::NewBridgeFactory());
  if (!f) return E_OUTOFMEMORY;
  return f->QueryInterface(iid, out);
}

BRIDGE_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

BRIDGE_EXPORT HRESULT DllRegisterServer() {
  return tqv::iec61850bridge::RegisterBridge(
      tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

BRIDGE_EXPORT HRESULT DllUnregisterServer() { return tqv::iec61850bridge::UnregisterBridge(); }
