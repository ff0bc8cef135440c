#pragma once
// The registry entries of clsQMTSynchronizer (local server program
// prjQMTSynchronizer), for the program itself and for the machine set-up.
#include <string>

#include "platform/com/registration.h"
#include "synchronizer/synchronizer.h"

namespace synchronizer {

inline constexpr const char* kServerProgramName = "prjQMTSynchronizer";
inline constexpr const char* kProgId = "prjQMTSynchronizer.clsQMTSynchronizer";

inline tqv::com::ClassRegistration SynchronizerRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass(kServerProgramName, "clsQMTSynchronizer", CLSID_clsQMTSynchronizer,
                                 LIBID_prjQMTSynchronizer)
      .Unversioned()
      .TypeLibHelp(kServerProgramName)
      .LocalServer()
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace synchronizer
