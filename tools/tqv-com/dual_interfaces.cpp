/*
 * Lists the suite's dual interfaces that the use command can reach, each with its name and IID.
 * FindDualInterface matches a name exactly, or parses a braced id and compares it with each
 * entry's IID. DualInterfaceNames gives the names for the error message.
 */
#include "tools/tqv-com/dual_interfaces.h"

#include "Qmtclient/qmtclient.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"

namespace tqv::comtool {

namespace {

struct Dual {
  const char* name;
  const IID* iid;
};
constexpr Dual kDuals[] = {
    {"IQmtModules", &IID_IQmtModules}, {"IQmtConfig", &IID_IQmtConfig},
    {"IQmtRun", &IID_IQmtRun},         {"IQmdRun", &IID_IQmdRun},
    {"IQmdDebug", &IID_IQmdDebug},     {"ICommunicationSetup", &IID_ICommunicationSetup},
    {"IQmdConfig", &IID_IQmdConfig},
};

}  // namespace

bool FindDualInterface(std::string_view nameOrIid, GUID* iid) {
  const auto parsed = com::ParseGuid(nameOrIid);
  for (const Dual& d : kDuals) {
    // An id is compared after parsing, so its letter case need not match the table; the test
    // passes a lowercase id.
    if (nameOrIid == d.name || (parsed && *parsed == *d.iid)) {
      *iid = *d.iid;
      return true;
    }
  }
  return false;
}

const char* DualInterfaceNames() {
  // Written out by hand; it names the same interfaces as kDuals.
  return "IQmtModules, IQmtConfig, IQmtRun, IQmdRun, IQmdDebug, ICommunicationSetup, IQmdConfig";
}

}  // namespace tqv::comtool
