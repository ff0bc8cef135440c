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
  com::ClassRegistration r;
  r.clsid = CLSID_LanguageServer;
  r.description = "LanguageServer Class";
  r.progId = "LanguageServer.LanguageServer.1";
  r.versionIndependentProgId = "LanguageServer.LanguageServer";
  r.localServer = true;
  r.serverPath = serverPath;
  r.programmable = true;
  r.typeLib = LIBID_LANGUAGESERVERLib;
  r.typeLibHelp = "LanguageServer 1.0 Type Library";
  return r;
}

}  // namespace tqv::langserver
