#pragma once
// The dual interfaces of the suite that tqv-com can address by name ("use
// IQmtRun"): an object answers IDispatch for one of its dual interfaces
// only, so the others are reached through the interface itself, whose
// vtable begins with IDispatch. Each entry's proxy is linked into the tool.
#include <string_view>

#include "platform/com/guid.h"

namespace tqv::comtool {

// The interface id of a dual interface known by name, or of a braced id of
// one of them; false for anything else.
bool FindDualInterface(std::string_view nameOrIid, GUID* iid);
// The names, for the usage text.
const char* DualInterfaceNames();

}  // namespace tqv::comtool
