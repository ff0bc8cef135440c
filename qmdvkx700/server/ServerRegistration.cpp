#include "qmdvkx700/server/ServerRegistration.h"

#include "qmdvkx700/server/qmdvkx700.h"

namespace qmd {

namespace {
// {BF6E33C4-F26A-11D2-82BA-0008C7A0B6C4}
constexpr GUID kAppId = {0xBF6E33C4, 0xF26A, 0x11D2, {0x82, 0xBA, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};
}  // namespace

tqv::com::ClassRegistration ModuleClassRegistration(const std::string& serverPath) {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_QmdVkx700Obj;
  r.description = "QmdVkx700Obj Class";
  r.progId = "QmdVkx700.QmdVkx700Obj.1";
  r.versionIndependentProgId = "QmdVkx700.QmdVkx700Obj";
  r.localServer = true;
  r.serverPath = serverPath;
  r.programmable = true;
  r.typeLib = LIBID_QMDVKX700Lib;
  r.typeLibHelp = "QmdVkx700 1.0 Type Library";
  r.appId = kAppId;
  r.appName = "QmdVkx700";
  r.exeName = "QmdVkx700.EXE";
  return r;
}

}  // namespace qmd
