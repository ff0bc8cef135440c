/*
 * Each thread keeps its own last error, starting at zero.
 */
#include "platform/base/win_errors.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD err) { t_lastError = err; }
