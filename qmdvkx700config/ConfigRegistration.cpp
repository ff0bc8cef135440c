/*
 * Describes the registry entries of the QmdVkx700Config class as an apartment-threaded,
 * programmable in-process server located at the given library path.
 */
#include "qmdvkx700config/ConfigRegistration.h"

#include "qmdvkx700config/qmdvkx700config.h"

namespace qmd {

tqv::com::ClassRegistration ConfigClassRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("QmdVkx700Config", "QmdVkx700ConfigObj", CLSID_QmdVkx700ConfigObj,
                                 LIBID_QMDVKX700CONFIGLib)
      .Inproc("Apartment")
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace qmd
