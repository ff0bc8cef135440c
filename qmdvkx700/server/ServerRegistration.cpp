/*
 * Describes the registry entries of the QmdVkx700Obj class: a programmable local-server class
 * under the module's type library, with this file's fixed AppID and the given server program path.
 */
#include "qmdvkx700/server/ServerRegistration.h"

#include "qmdvkx700/server/qmdvkx700.h"

namespace qmd {

namespace {
// {BF6E33C4-F26A-11D2-82BA-0008C7A0B6C4}
constexpr GUID kAppId = {0xBF6E33C4, 0xF26A, 0x11D2, {0x82, 0xBA, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};
}  // namespace

tqv::com::ClassRegistration ModuleClassRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("QmdVkx700", "QmdVkx700Obj", CLSID_QmdVkx700Obj, LIBID_QMDVKX700Lib)
      .LocalServer()
      .Programmable()
      .AppId(kAppId)
      .ServerPath(serverPath);
}

}  // namespace qmd
