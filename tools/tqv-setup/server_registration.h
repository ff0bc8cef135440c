#pragma once
// Class registrations of the servers the machine set-up installs: a
// registration whose server file still exists on the machine is kept, else
// the server set-up installed (the programs step places them first) is
// registered. A registration that names a file outside the machine (the
// build's, which an earlier set-up registered) gives way to the installed
// copy.
#include <string>

#include "platform/com/guid.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

// True, with the file in *server, when clsid is registered under serverKey
// ("InprocServer32" or "LocalServer32") with a server file that exists on
// one of the machine's drives or in its folder.
bool HasLiveRegistration(const GUID& clsid, const char* serverKey, std::string* server);

// The step for an in-process server library: keeps a live registration of
// clsid ("kept <library>"), else registers the installed library fileName
// through registerLibrary ("registered <library>").
StepResult RegisterInstalledLibrary(const GUID& clsid, const char* fileName,
                                    HRESULT (*registerLibrary)(const std::string& library));

// The step for a local server program that registers itself: keeps a live
// registration of clsid ("<program> kept"), else runs the installed program
// with "-RegServer" on this machine ("<program> registered").
StepResult RegisterInstalledProgram(const GUID& clsid, const char* programName);

// The installed copy of a program set-up registers, with a step's failure
// text when it is missing.
bool InstalledServer(const std::string& programName, std::string* program, std::string* failure);

}  // namespace tqv::setup
