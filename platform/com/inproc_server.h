#pragma once
// The four entry points of an in-process server library of one class,
// named once per library with TQV_INPROC_SERVER: DllGetClassObject hands out
// the class's factory, DllCanUnloadNow answers from the module's lock
// count, DllRegisterServer writes the class's entries with the library's own
// path as InprocServer32 and DllUnregisterServer removes them.
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"

namespace tqv::com {

// The class object of the server's class clsid for a request for asked:
// newFactory gives a new factory (one reference, null when out of memory).
inline HRESULT InprocClassObject(REFCLSID clsid, IClassFactory* (*newFactory)(), REFCLSID asked, REFIID iid,
                                 void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (asked != clsid) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = ComPtr<IClassFactory>::Adopt(newFactory());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

inline HRESULT InprocCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

}  // namespace tqv::com

#define TQV_INPROC_EXPORT extern "C" __attribute__((visibility("default")))

// clsid: the class; newFactory: IClassFactory* (*)(); registration:
// ClassRegistration (*)(const std::string& serverPath), given "" to remove.
#define TQV_INPROC_SERVER(clsid, newFactory, registration)                                     \
  TQV_INPROC_EXPORT HRESULT DllGetClassObject(REFCLSID asked, REFIID iid, void** out) {      \
    return tqv::com::InprocClassObject(clsid, newFactory, asked, iid, out);                   \
  }                                                                                           \
  TQV_INPROC_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::InprocCanUnloadNow(); }      \
  TQV_INPROC_EXPORT HRESULT DllRegisterServer() {                                             \
    return tqv::com::RegisterServerClass(                                                     \
        registration(tqv::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)))); \
  }                                                                                           \
  TQV_INPROC_EXPORT HRESULT DllUnregisterServer() {                                           \
    return tqv::com::UnregisterServerClass(registration(std::string()));                      \
  }
