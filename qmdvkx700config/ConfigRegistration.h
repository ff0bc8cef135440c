#pragma once
// The registry entries of the QmdVkx700ConfigObj class (in-process server).
#include <string>

#include "platform/com/registration.h"

namespace qmd {

// File name of the shared library in the folder of the built programs.
inline constexpr const char* kConfigServerFileName = "QmdVkx700Config.so";

// serverPath: the shared library, in either path form.
tqv::com::ClassRegistration ConfigClassRegistration(const std::string& serverPath);

}  // namespace qmd
