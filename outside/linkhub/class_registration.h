#pragma once
// The registry entries of the Linkhub class (local server program).
#include <string>

#include "outside/linkhub/linkhub.h"
#include "platform/com/registration.h"

namespace tqv::linkhub {

// File name of the program in the folder of the built programs.
inline constexpr const char* kServerProgramName = "Linkhub";

inline com::ClassRegistration LinkhubRegistration(const std::string& serverPath) {
  com::ClassRegistration r;
  r.clsid = CLSID_Linkhub;
  r.description = "Linkhub Class";
  r.progId = "Linkhub.Linkhub.1";
  r.versionIndependentProgId = "Linkhub.Linkhub";
  r.localServer = true;
  r.serverPath = serverPath;
  r.typeLib = LIBID_LinkhubLib;
  r.typeLibHelp = "Linkhub 1.0 Type Library";
  return r;
}

}  // namespace tqv::linkhub
