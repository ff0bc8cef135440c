// The test in-process server: TestCalc behind DllGetClassObject, with
// DllRegisterServer/DllUnregisterServer writing its class entries.
#include "platform/com/activation.h"
#include "platform/com/registration.h"
#include "platform/com/tests/test_calc.h"

namespace {
// One record serves both DllRegisterServer and DllUnregisterServer, so the entries removed are the
// ones written: CLSID, both ProgIDs, apartment threading and the type library.
tqv::com::ClassRegistration Registration() {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_TestCalc;
  r.description = "TestCalc Class";
  r.progId = "ComTest.TestCalc.1";
  r.versionIndependentProgId = "ComTest.TestCalc";
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_COMTESTLib;
  r.typeLibHelp = "ComTest 1.0 Type Library";
  return r;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_TestCalc) return CLASS_E_CLASSNOTAVAILABLE;
  // Adopt takes the single reference the factory comes with. QueryInterface adds the caller's
  // reference, and the ComPtr drops its own on return, so an unsupported iid leaves the factory
  // released and *out null.
  tqv::com::ComPtr<IClassFactory> f = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
  return f->QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // Returns S_OK only when no module lock is held.
  return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return tqv::com::RegisterInprocServer(Registration(), reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return tqv::com::UnregisterInprocServer(Registration());
}
