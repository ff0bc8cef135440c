/*
 * Builds one description of the PolarZIP class, an apartment-threaded in-process server with its
 * type library, and adds the server path only when registering.
 */
#include "outside/zipcontrol/zip_registration.h"

#include "outside/zipcontrol/zip_control.h"
#include "platform/com/registration.h"

namespace tqv::zipcontrol {
namespace {

com::ClassDescription Registration() {
  return com::DescribeClass("POLARZIPLibCtl", "PolarZIP", CLSID_PolarZIP, LIBID_POLARZIPLib)
      .Inproc("Apartment")
      .Programmable()
      .TypeLibHelp("PolarZIP 1.0 Type Library");
}

}  // namespace

com::ClassRegistration ZipControlRegistration(const std::string& serverPath) { return Registration().ServerPath(serverPath); }

HRESULT RegisterZipControl(const std::string& serverPath) { return com::RegisterServerClass(ZipControlRegistration(serverPath)); }

// Removing the entries needs no server path, so the bare description is enough.
HRESULT UnregisterZipControl() { return com::UnregisterServerClass(Registration()); }

}  // namespace tqv::zipcontrol
