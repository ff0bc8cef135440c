#pragma once
// Class registrations of the servers the machine set-up installs: a
// registration whose server file still exists is kept, else the built server
// is registered.
#include <string>

#include "platform/com/guid.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

// True, with the file in *server, when clsid is registered under serverKey
// ("InprocServer32" or "LocalServer32") with a server file that exists.
bool HasLiveRegistration(const GUID& clsid, const char* serverKey, std::string* server);

// The step for an in-process server library: keeps a live registration of
// clsid ("kept <library>"), else registers the library fileName beside this
// program through registerLibrary ("registered <library>").
StepResult RegisterLibraryBesideProgram(const GUID& clsid, const char* fileName,
                                        HRESULT (*registerLibrary)(const std::string& library));

// The step for a local server program that registers itself: keeps a live
// registration of clsid ("<program> kept"), else runs the program beside
// this one with "-RegServer" on this machine ("<program> registered").
StepResult RegisterProgramBesideSetup(const GUID& clsid, const char* programName);

}  // namespace tqv::setup
