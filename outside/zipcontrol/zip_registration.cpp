#include "outside/zipcontrol/zip_registration.h"

#include "outside/zipcontrol/zip_control.h"
#include "platform/com/registration.h"

namespace tqv::zipcontrol {
namespace {

com::ClassRegistration Registration() {
  com::ClassRegistration r;
  r.clsid = CLSID_PolarZIP;
  r.description = "PolarZIP Class";
  r.progId = kProgIdVersioned;
  r.versionIndependentProgId = kProgId;
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_POLARZIPLib;
  r.typeLibHelp = "PolarZIP 1.0 Type Library";
  return r;
}

}  // namespace

HRESULT RegisterZipControl(const std::string& serverPath) {
  auto r = Registration();
  r.serverPath = serverPath;
  return com::RegisterServerClass(r);
}

HRESULT UnregisterZipControl() { return com::UnregisterServerClass(Registration()); }

}  // namespace tqv::zipcontrol
