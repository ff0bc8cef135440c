#include "platform/session/sync.h"

BOOL CloseHandle(HANDLE handle) { return CloseWaitableHandle(handle); }
