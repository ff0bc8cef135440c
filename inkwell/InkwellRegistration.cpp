#include "inkwell/InkwellRegistration.h"

#include "inkwell/inkwell.h"

namespace inkwell {

tqv::com::ClassRegistration InkwellRegistration(const std::string& serverPath) {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_InkwellBase;
  r.description = "InkwellBase Class";
  r.progId = "Inkwell.InkwellBase.1";
  r.versionIndependentProgId = "Inkwell.InkwellBase";
  r.serverPath = serverPath;
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_INKWELLLib;
  r.typeLibHelp = "Inkwell 1.0 Type Library";
  return r;
}

}  // namespace inkwell
