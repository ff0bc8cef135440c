#pragma once
// The registry entries of the InkwellBase class (in-process server,
// apartment threaded, programmable, type library INKWELLLib).
#include <string>

#include "platform/com/registration.h"

namespace inkwell {

// File name of the shared library in the folder of the built programs.
inline constexpr const char* kServerFileName = "Inkwell.so";

// serverPath: the shared library, in either path form.
tqv::com::ClassRegistration InkwellRegistration(const std::string& serverPath);

}  // namespace inkwell
