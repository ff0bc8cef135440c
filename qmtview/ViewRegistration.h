#pragma once
// The registry entries of the QmtViewCtl class (in-process server QmtView).
#include <string>

#include "platform/com/registration.h"

namespace qmtview {

// File name of the shared library in the folder of the built programs.
inline constexpr const char* kViewServerFileName = "QmtView.so";

// serverPath: the shared library, in either path form.
tqv::com::ClassRegistration ViewClassRegistration(const std::string& serverPath);

}  // namespace qmtview
