/*
 * Describes the control class for registration: an apartment-threaded in-process server marked
 * programmable, located at serverPath.
 */
#include "qmtview/ViewRegistration.h"

#include "qmtview/qmtview.h"

namespace qmtview {

tqv::com::ClassRegistration ViewClassRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("QmtView", "QmtViewCtl", CLSID_QmtViewCtl, LIBID_QmtView)
      .Description("QmtViewCtl Control")
      .Inproc("Apartment")
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace qmtview
