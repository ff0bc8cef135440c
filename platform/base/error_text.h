#pragma once
// The system's message texts of Win32 error numbers and HRESULTs, in
// English, as FormatMessage gives them, for the errors this platform
// produces. Programs show them beside the number.
#include <string>

#include "platform/base/win_types.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// FORMAT_MESSAGE_FROM_SYSTEM (with or without FORMAT_MESSAGE_IGNORE_INSERTS)
// only: copies the text of messageId, ended by CR LF as Windows does, into
// buffer; returns its length, or 0 with GetLastError set (317 no text for
// the number, 122 buffer too small, 87 other flags).
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer, DWORD size,
                     void* arguments);

namespace tqv::base {

// The text of a Win32 error number or an HRESULT (an HRESULT of a Win32
// error gives that error's text), without line end; "" when there is none.
std::string SystemMessageText(DWORD code);

}  // namespace tqv::base
