#pragma once
// The machine's registry: one SQLite store in the machine folder holding
// HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS and HKEY_CLASSES_ROOT (a
// view of HKLM\SOFTWARE\Classes). Key and value names are case-insensitive and
// case-preserving; "\" is the only separator. Functions, value types and error
// numbers are those of the Win32 registry API: results are Win32 error
// numbers (0 success, 2 not found, 5 access denied, 234 more data, 259 no
// more items, 53 bad network path ...). Safe for many processes at once.
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options,
                     REGSAM sam, void* security, PHKEY result, DWORD* disposition);
// Size query: data == nullptr stores the needed size in *cbData and returns 0;
// a too small buffer returns 234 (ERROR_MORE_DATA) with the needed size.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData);
// Subkeys in a stable order (the order of creation); 259 after the last.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* className,
                   DWORD* cchClass, FILETIME* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* cchValueName, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* cbData);
LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* cchClass, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime);
LONG RegDeleteValueA(HKEY key, const char* valueName);
// Deletes a key without subkeys (5 when it has some).
LONG RegDeleteKeyA(HKEY key, const char* subKey);
// Deletes a key with all its subkeys and values (subKey null or "": the
// key's contents).
LONG RegDeleteTreeA(HKEY key, const char* subKey);
LONG RegCloseKey(HKEY key);
LONG RegFlushKey(HKEY key);
// Opens a predefined root on a computer: null, "", this computer's name (with
// or without leading "\\") work; any other name gives 53 (ERROR_BAD_NETPATH).
LONG RegConnectRegistryA(const char* machineName, HKEY key, PHKEY result);

// UTF-16 forms. Names are converted to Windows-1252 (a name without that
// form cannot exist: looking it up gives 2, creating or setting it 87).
// String data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is stored as 8-bit text
// and converted both ways, so that A and W callers see the same values;
// sizes are in bytes of the form the caller uses.
LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* className, DWORD options,
                     REGSAM sam, void* security, PHKEY result, DWORD* disposition);
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData);
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY key, const char16_t* valueName);
LONG RegDeleteTreeW(HKEY key, const char16_t* subKey);

namespace tqv::registry {
// Marks a key read-only (tests of access errors): opens asking for write
// access and writes through any handle give 5 (ERROR_ACCESS_DENIED).
LONG SetKeyReadOnly(HKEY root, const char* subKey, bool readOnly);

// This computer's name as RegConnectRegistryA accepts it (that of
// tqv::process::ComputerName: TQV_COMPUTERNAME when set, else the host name
// up to its first dot, in capitals).
std::string ComputerName();
}  // namespace tqv::registry
