#pragma once
// The registry entries of the Linkhub class (local server program).
#include <string>

#include "outside/linkhub/linkhub.h"
#include "platform/com/registration.h"

namespace tqv::linkhub {

// File name of the program in the folder of the built programs.
inline constexpr const char* kServerProgramName = "Linkhub";

inline com::ClassRegistration LinkhubRegistration(const std::string& serverPath) {
  // Not marked Programmable.
  return com::DescribeClass("Linkhub", "Linkhub", CLSID_Linkhub, LIBID_LinkhubLib).LocalServer().ServerPath(serverPath);
}

}  // namespace tqv::linkhub
