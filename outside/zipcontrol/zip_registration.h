#pragma once
// The class entries of the zip control (InprocServer32, ProgIDs, type
// library), written by the server library itself and by the machine set-up.
#include <string>

#include "platform/base/win_errors.h"
#include "platform/com/registration.h"

namespace tqv::zipcontrol {

// serverPath: the shared library, Windows or native form.
HRESULT RegisterZipControl(const std::string& serverPath);
// The entries themselves ("" for no path).
com::ClassRegistration ZipControlRegistration(const std::string& serverPath);
HRESULT UnregisterZipControl();

}  // namespace tqv::zipcontrol
