#include "outside/iec61850bridge/bridge_registration.h"

#include "platform/com/registration.h"

namespace tqv::iec61850bridge {
namespace {

com::ClassRegistration Registration() {
  com::ClassRegistration r;
  r.clsid = CLSID_Iec61850Bridge;
  r.description = "Iec61850Bridge Class";
  r.progId = kProgIdVersioned;
  r.versionIndependentProgId = kProgId;
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_IEC61850BRIDGELib;
  r.typeLibHelp = "Iec61850Bridge 1.0 Type Library";
  return r;
}

}  // namespace

HRESULT RegisterBridge(const std::string& serverPath) {
  auto r = Registration();
  r.serverPath = serverPath;
  return com::RegisterServerClass(r);
}

HRESULT UnregisterBridge() { return com::UnregisterServerClass(Registration()); }

}  // namespace tqv::iec61850bridge
