#pragma once
// The operating system version as the Windows NT family reports it to
// programs without a compatibility manifest: 6.2, build 9200, platform
// VER_PLATFORM_WIN32_NT (2), no service pack.
#include "platform/base/win_types.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char szCSDVersion[128] = {};
};
static_assert(sizeof(OSVERSIONINFOA) == 148, "the version structure of the system");

// dwOSVersionInfoSize must be 148 (or 156, the extended form, of which the
// first 148 bytes are filled); else FALSE with 122.
BOOL GetVersionExA(OSVERSIONINFOA* info);
