/*
 * These functions read values under HKEY_LOCAL_MACHINE. ReadLocalMachineValue opens a key for
 * reading, asks QueryValue, closes the key and records whether the open succeeded. ReadBaseLevel
 * turns the value "Level" into a 16-bit level and keeps the default of 1 otherwise; only a missing
 * or wrong-type value in a key that opened passes without a failure.
 */
#include "qmtview/RegistryHandling.h"

#include <cstring>
#include <vector>

#include "platform/text/numbers.h"

namespace qmtview::RegistryHandling {

LONG QueryValue(HKEY key, const std::string& valueName, RegistryValue* out) {
  *out = RegistryValue{};
  DWORD type = 0, size = 0;
  // This first query asks only for the type and size; 2 is ERROR_FILE_NOT_FOUND.
  LONG r = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size);
  if (r == 2) return -1;  // no such value
  if (r != 0) return r;
  // One spare zero byte is allocated beyond the reported size.
  std::vector<BYTE> data(size + 1, 0);
  r = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, data.data(), &size);
  if (r != 0) return r;
  if (type == REG_SZ) {
    std::string text(reinterpret_cast<const char*>(data.data()), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    out->text = std::move(text);
    return 0;
  }
  // A DWORD shorter than 4 bytes falls through to -1.
  if (type == REG_DWORD && size >= sizeof(DWORD)) {
    DWORD n = 0;
    std::memcpy(&n, data.data(), sizeof n);
    out->number = n;
    return 0;
  }
  return -1;
}

ReadResult ReadLocalMachineValue(const std::string& keyPath, const std::string& valueName) {
  ReadResult r;
  HKEY key = nullptr;
  r.status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key);
  if (r.status != 0) return r;
  r.keyOpened = true;
  r.status = QueryValue(key, valueName, &r.value);
  RegCloseKey(key);
  return r;
}

Level ReadBaseLevel() {
  Level out;
  ReadResult r = ReadLocalMachineValue(kQmtBaseKey, "Level");
  if (r.status != 0) {
    // A failure is recorded unless the key opened and the value was missing or of another type
    // (-1).
    if (!r.keyOpened || r.status != -1) {
      ControlError e;
      e.number = r.status;
      e.source = kErrorSource;
      e.description = tqv::text::Format("The access level could not be read from HKEY_LOCAL_MACHINE\\%s (error %ld).",
                                        kQmtBaseKey, static_cast<long>(r.status));
      out.failure = std::move(e);
    }
    return out;
  }
  std::optional<long long> n;
  if (r.value.number) n = *r.value.number;
  if (r.value.text) {
    if (auto parsed = tqv::text::ParseInt(*r.value.text)) n = *parsed;
  }
  // An out-of-range value such as 40000, or text that does not parse, leaves level 1.
  if (n && *n >= -32768 && *n <= 32767) out.level = static_cast<short>(*n);
  return out;
}

}  // namespace qmtview::RegistryHandling
