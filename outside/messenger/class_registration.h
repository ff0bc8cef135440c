#pragma once
// The registry entries of the Messenger class (local server program).
#include <string>

#include "outside/messenger/messenger.h"
#include "platform/com/registration.h"

namespace tqv::messenger {

inline constexpr const char* kServerProgramName = "Messenger";

inline com::ClassRegistration MessengerRegistration(const std::string& serverPath) {
  return com::DescribeClass("Messenger", "Messenger", CLSID_Messenger, LIBID_MessengerLib)
      .LocalServer()
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace tqv::messenger
