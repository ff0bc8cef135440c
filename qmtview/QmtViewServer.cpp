// The in-process server QmtView: DllGetClassObject, DllCanUnloadNow and the
// registration entry points of the QmtViewCtl class.
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "qmtview/QmtViewObject.h"
#include "qmtview/ViewRegistration.h"

#define TQV_EXPORT extern "C" __attribute__((visibility("default")))

TQV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_QmtViewCtl) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<qmtview::CQmtViewCtl>());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

TQV_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

TQV_EXPORT HRESULT DllRegisterServer() {
  return tqv::com::RegisterServerClass(
      qmtview::ViewClassRegistration(tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer))));
}

TQV_EXPORT HRESULT DllUnregisterServer() {
  return tqv::com::UnregisterServerClass(qmtview::ViewClassRegistration(std::string()));
}
