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
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_clsQMTSynchronizer;
  r.description = kProgId;
  r.progId = kProgId;
  r.localServer = true;
  r.serverPath = serverPath;
  r.programmable = true;
  r.typeLib = LIBID_prjQMTSynchronizer;
  r.typeLibHelp = "prjQMTSynchronizer";
  return r;
}

}  // namespace synchronizer
