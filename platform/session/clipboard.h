#pragma once
// The session's clipboard. Data are copied by value into the session: a
// handle given to SetClipboardData belongs to the clipboard afterwards, and
// a handle from GetClipboardData is valid until CloseClipboard.
#include "platform/memory/hglobal.h"
#include "platform/session/handles.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_UNICODETEXT = 13;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// 0 after the last format.
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
// Shares the numbers of RegisterWindowMessageA.
UINT RegisterClipboardFormatA(LPCSTR name);
