#pragma once
// The registry entries of the QmdVkx700Obj class (local server program).
#include <string>

#include "platform/com/registration.h"

namespace qmd {

// File name of the server program in the folder of the built programs.
inline constexpr const char* kServerProgramName = "QmdVkx700";

// serverPath: the program, in either path form.
tqv::com::ClassRegistration ModuleClassRegistration(const std::string& serverPath);

}  // namespace qmd
