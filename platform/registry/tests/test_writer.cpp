// Test helper: writes COUNT values named w<WRITER>_<i> (REG_DWORD
// WRITER * 100000 + i) into HKLM\SOFTWARE\Shared of the TQV_MACHINE machine.
// Usage: registry_test_writer WRITER COUNT. Exit code 0 when all went in.
#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int writer = std::atoi(argv[1]);
  int count = std::atoi(argv[2]);
  HKEY k = nullptr;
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
