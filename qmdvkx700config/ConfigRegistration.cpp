#include "qmdvkx700config/ConfigRegistration.h"

#include "qmdvkx700config/qmdvkx700config.h"

namespace qmd {

tqv::com::ClassRegistration ConfigClassRegistration(const std::string& serverPath) {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_QmdVkx700ConfigObj;
  r.description = "QmdVkx700ConfigObj Class";
  r.progId = "QmdVkx700Config.QmdVkx700ConfigObj.1";
  r.versionIndependentProgId = "QmdVkx700Config.QmdVkx700ConfigObj";
  r.serverPath = serverPath;
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_QMDVKX700CONFIGLib;
  r.typeLibHelp = "QmdVkx700Config 1.0 Type Library";
  return r;
}

}  // namespace qmd
