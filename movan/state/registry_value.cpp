/*
 * Queries one registry value into a 260-byte stack buffer, closing the key before checking the
 * result, and returns only REG_SZ text.
 */
#include "movan/state/registry_value.h"

#include <cstring>

#include "platform/base/win_errors.h"

int MVReg_ReadValue(HKEY root, const char* key, const char* name, std::string& value) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
  char buffer[260] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return 0;
  // strnlen bounds the copy when no terminator is stored.
  value.assign(buffer, strnlen(buffer, sizeof buffer));
  return 1;
}
