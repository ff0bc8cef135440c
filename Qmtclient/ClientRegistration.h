#pragma once
// The registry entries of QmtClient (local server program): the AppID keys
// (HKCR\AppID\{815C21B2-...} "QmtClient", HKCR\AppID\QmtClient.EXE), the
// class, its two ProgIDs and the type library QMTCLIENTLib 1.0.
// Unregistration removes exactly these; the parents AppID, CLSID and
// TypeLib stay.
#include <string>
#include <string_view>

#include "platform/com/registration.h"

namespace qmt {

// File name of the server program in the folder of the built programs.
inline constexpr const char* kClientProgramName = "QmtClient";

// serverPath: the program, in either path form.
tqv::com::ClassRegistration ClientClassRegistration(const std::string& serverPath);

// The client's own reading of its command line (the whole line, program
// path included): at each "-" or "/" the rest of the line is compared with
// "UnregServer" and then "RegServer", ignoring case, so a switch counts only
// as the last thing on the line.
tqv::com::ServerSwitch FindClientSwitch(std::string_view commandLine);
tqv::com::ServerSwitch FindClientSwitch(int argc, char** argv);

}  // namespace qmt
