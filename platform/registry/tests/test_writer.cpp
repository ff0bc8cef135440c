// Test helper: writes COUNT values named w<WRITER>_<i> (REG_DWORD
// WRITER * 100000 + i) into HKLM\SOFTWARE\Shared of the TQV_MACHINE machine;
// with COUNT 0 it only opens that key and reads it.
// Usage: registry_test_writer WRITER COUNT [return|abrupt]. "abrupt" ends
// with _exit, without the process's exit handlers. Exit code 0 when all
// went in.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace {

int Write(int writer, int count) {
  HKEY k = nullptr;
  if (count == 0) {
    DWORD values = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &k)) return 12;
    if (RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr)) {
      return 13;
    }
    RegCloseKey(k);
    return 0;
  }
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr)) {
    return 10;
  }
  for (int i = 0; i < count; ++i) {
    std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
    DWORD value = static_cast<DWORD>(writer * 100000 + i);
    if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4)) return 11;
  }
  RegCloseKey(k);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  int code = Write(std::atoi(argv[1]), std::atoi(argv[2]));
  if (argc == 4 && std::strcmp(argv[3], "abrupt") == 0) ::_exit(code);
  return code;
}
