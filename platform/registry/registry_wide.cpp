// The UTF-16 registry functions: conversions around the 8-bit ones.
#include <cstring>
#include <optional>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/value_kinds.h"
#include "platform/text/codepage.h"

using tqv::registry::detail::Err;
using tqv::registry::detail::IsStringType;

namespace {

// A name in Windows-1252; nullopt when a character has no such form.
std::optional<std::string> Narrow(const char16_t* name) {
  // A null name becomes an empty string here; OrNull later turns it back into nullptr for the
  // subkey calls, while value-name calls pass the empty string on as the name.
  if (!name) return std::string();
  bool all = true;
  // WideToAnsi clears all when some character has no Windows-1252 form, and such a name gives
  // nullopt.
  std::string out = tqv::text::WideToAnsi(std::u16string_view(name), &all);
  if (!all) return std::nullopt;
  return out;
}

// Keeps a null wide pointer null, so the 8-bit function sees the same missing subkey rather than
// an empty one.
const char* OrNull(const char16_t* wide, const std::string& narrow) { return wide ? narrow.c_str() : nullptr; }

}  // namespace

LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM sam, PHKEY result) {
  auto sub = Narrow(subKey);
  // Keys are stored under Windows-1252 names, so a name with no such form can name no stored key;
  // it is reported as not found, with *result cleared.
  if (!sub) {
    if (result) *result = nullptr;
    return Err(ERROR_FILE_NOT_FOUND);
  }
  return RegOpenKeyExA(key, OrNull(subKey, *sub), options, sam, result);
}

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* className, DWORD options,
                     REGSAM sam, void* security, PHKEY result, DWORD* disposition) {
  auto sub = Narrow(subKey);
  // Such a name could never be stored, so create rejects it as a parameter instead.
  if (!sub) {
    if (result) *result = nullptr;
    return Err(ERROR_INVALID_PARAMETER);
  }
  // className is not passed on; the 8-bit call always gets nullptr.
  return RegCreateKeyExA(key, OrNull(subKey, *sub), reserved, nullptr, options, sam, security, result, disposition);
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData) {
  // A buffer without its size is rejected before any lookup.
  if (data && !cbData) return Err(ERROR_INVALID_PARAMETER);
  auto name = Narrow(valueName);
  if (!name) return Err(ERROR_FILE_NOT_FOUND);
  std::string stored;
  DWORD storedType = 0;
  // The first pass has an empty buffer and passes null data, so only the size comes back. Example:
  // a 10-byte value gives cb=10 with success; 0 < 10 resizes and loops; the second pass reads 10
  // bytes and leaves. A value that grows between passes gives ERROR_MORE_DATA and loops again.
  for (;;) {
    DWORD cb = static_cast<DWORD>(stored.size());
    LONG e = RegQueryValueExA(key, name->c_str(), nullptr, &storedType,
                              stored.empty() ? nullptr : reinterpret_cast<BYTE*>(stored.data()), &cb);
    if (e == static_cast<LONG>(ERROR_MORE_DATA) || (e == ERROR_SUCCESS && stored.size() < cb)) {
      stored.resize(cb);
      continue;
    }
    if (e) return e;
    // Trims the buffer to the bytes actually returned, in case the value shrank.
    stored.resize(cb);
    break;
  }
  std::string out = stored;
  // String types are widened, so sizes are in UTF-16 bytes: 3 stored bytes "ab\0" become 6.
  if (IsStringType(storedType)) {
    std::u16string wide = tqv::text::AnsiToWide(stored);
    out.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
  }
  if (type) *type = storedType;
  DWORD size = static_cast<DWORD>(out.size());
  // With no buffer, only the size is reported.
  if (!data) {
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  }
  // A buffer that is too small leaves data untouched but still learns the size needed.
  if (*cbData < size) {
    *cbData = size;
    return Err(ERROR_MORE_DATA);
  }
  if (size) std::memcpy(data, out.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData) {
  auto name = Narrow(valueName);
  if (!name) return Err(ERROR_INVALID_PARAMETER);
  // Null data is allowed only with zero size, and it stores an empty value.
  if (!data && cbData) return Err(ERROR_INVALID_PARAMETER);
  std::string bytes(reinterpret_cast<const char*>(data), data ? cbData : 0);
  if (IsStringType(type)) {
    // The count is bytes/2 rounded down, so an odd last byte is dropped: 7 bytes give 3
    // characters.
    std::u16string wide(bytes.size() / 2, u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(char16_t));
    bytes = tqv::text::WideToAnsi(wide);
  }
  return RegSetValueExA(key, name->c_str(), reserved, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

LONG RegDeleteValueW(HKEY key, const char16_t* valueName) {
  auto name = Narrow(valueName);
  // Same reasoning as the open: an unnarrowable name matches no stored value.
  if (!name) return Err(ERROR_FILE_NOT_FOUND);
  return RegDeleteValueA(key, name->c_str());
}

LONG RegDeleteTreeW(HKEY key, const char16_t* subKey) {
  auto sub = Narrow(subKey);
  if (!sub) return Err(ERROR_FILE_NOT_FOUND);
  return RegDeleteTreeA(key, OrNull(subKey, *sub));
}
