/*
 * Describes the bridge class as an in-process, apartment-threaded, programmable class, and
 * registers or unregisters it through the platform's COM registration helpers.
 */
#include "outside/iec61850bridge/bridge_registration.h"

#include "platform/com/registration.h"

namespace tqv::iec61850bridge {
namespace {

com::ClassDescription Registration() {
  return com::DescribeClass("Iec61850Bridge", "Iec61850Bridge", CLSID_Iec61850Bridge, LIBID_IEC61850BRIDGELib)
      .Inproc("Apartment")
      .Programmable();
}

}  // namespace

com::ClassRegistration BridgeRegistration(const std::string& serverPath) { return Registration().ServerPath(serverPath); }

HRESULT RegisterBridge(const std::string& serverPath) { return com::RegisterServerClass(BridgeRegistration(serverPath)); }

// Unregistering needs no server path, so the description without one is enough.
HRESULT UnregisterBridge() { return com::UnregisterServerClass(Registration()); }

}  // namespace tqv::iec61850bridge
