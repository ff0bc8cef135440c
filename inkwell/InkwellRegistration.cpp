/*
 * Builds the registry description of the InkwellBase class (in-process, apartment threaded,
 * programmable, with the type library) for the given server path.
 */
#include "inkwell/InkwellRegistration.h"

#include "inkwell/inkwell.h"

namespace inkwell {

tqv::com::ClassRegistration InkwellRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("Inkwell", "InkwellBase", CLSID_InkwellBase, LIBID_INKWELLLib)
      .Inproc("Apartment")
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace inkwell
