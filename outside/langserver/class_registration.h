#pragma once
// The registry entries of the LanguageServer class (local server program).
#include <string>

#include "outside/langserver/language_server.h"
#include "platform/com/registration.h"

namespace tqv::langserver {

// File name of the program in the folder of the built programs.
inline constexpr const char* kServerProgramName = "LanguageServer";

// serverPath: the program, in either path form.
inline com::ClassRegistration LanguageServerRegistration(const std::string& serverPath) {
  return com::DescribeClass("LanguageServer", "LanguageServer", CLSID_LanguageServer, LIBID_LANGUAGESERVERLib)
      .LocalServer()
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace tqv::langserver
