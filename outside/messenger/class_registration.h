#pragma once
// The registry entries of the Messenger class (local server program).
#include <string>

#include "outside/messenger/messenger.h"
#include "platform/com/registration.h"

namespace tqv::messenger {

inline constexpr const char* kServerProgramName = "Messenger";

inline com::ClassRegistration MessengerRegistration(const std::string& serverPath) {
  com::ClassRegistration r;
  r.clsid = CLSID_Messenger;
  r.description = "Messenger Class";
  r.progId = "Messenger.Messenger.1";
  r.versionIndependentProgId = "Messenger.Messenger";
  r.localServer = true;
  r.serverPath = serverPath;
  r.programmable = true;
  r.typeLib = LIBID_MessengerLib;
  r.typeLibHelp = "Messenger 1.0 Type Library";
  return r;
}

}  // namespace tqv::messenger
