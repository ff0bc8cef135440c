#pragma once
// Private profile (ini) files with the Win32 functions' behaviour. Files are
// Windows-1252 bytes; readers accept CR LF and LF; writers replace the file
// atomically with CR LF line ends and keep every other line (comments,
// blank lines, other sections) as it was. Section and key names are matched
// without regard to case. A file name without a folder is taken from the
// machine's Windows folder, as Windows does.
#include "platform/base/win_types.h"

// section null: all section names; key null: all keys of the section; each
// name ends with a zero and the list with a second one. A list cut to fit
// returns size - 2 and ends with two zeros; a single value cut to fit returns
// size - 1. A missing key (or file) gives the default with trailing blanks
// removed (null default: ""). A value in matching single or double quotes
// loses them. Returns the characters copied without the final zero.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName);
// The value as a decimal (or 0x hexadecimal) number, the default when the
// key is missing, 0 when it starts with no digits.
UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* fileName);
// "key=value" entries of the section, each ending with a zero, the list with
// a second one; cut as the lists above.
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName);
DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* fileName);
// key null deletes the section, value null deletes the key; otherwise the
// key is set (added at the end of its section, the section at the end of the
// file, the file created). A section, key or value holding a line end, a key
// holding "=" or a section holding "]" is refused with 87 (they would not
// read back).
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName);
// Replaces the section's entries with the "key=value" list (zero after each,
// two at the end); null deletes the section.
BOOL WritePrivateProfileSectionA(const char* section, const char* entries, const char* fileName);

// The same on win.ini in the Windows folder.
DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size);
UINT GetProfileIntA(const char* section, const char* key, INT defaultValue);
BOOL WriteProfileStringA(const char* section, const char* key, const char* value);
