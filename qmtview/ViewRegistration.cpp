#include "qmtview/ViewRegistration.h"

#include "qmtview/qmtview.h"

namespace qmtview {

tqv::com::ClassRegistration ViewClassRegistration(const std::string& serverPath) {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_QmtViewCtl;
  r.description = "QmtViewCtl Control";
  r.progId = "QmtView.QmtViewCtl.1";
  r.versionIndependentProgId = "QmtView.QmtViewCtl";
  r.serverPath = serverPath;
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_QmtView;
  r.typeLibHelp = "QmtView 1.0 Type Library";
  return r;
}

}  // namespace qmtview
