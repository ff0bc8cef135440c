#pragma once
// The Win32 error number that stands for a Linux errno value.
#include "platform/base/win_types.h"

namespace tqv::fs {
DWORD Win32FromErrno(int err);
}
