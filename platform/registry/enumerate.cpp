/*
 * Reads every value and subkey name of an open key by calling the enumeration functions with
 * rising indexes until ERROR_NO_MORE_ITEMS, keeping what was read before any other error.
 */
#include "platform/registry/enumerate.h"

#include <algorithm>

#include "platform/base/win_errors.h"

namespace tqv::registry {

LONG EnumValues(HKEY key, std::vector<NamedValue>& values) {
  std::vector<char> name(16384);  // the longest value name and its terminator
  std::string data(1024, '\0');
  for (DWORD i = 0;;) {
    // Both lengths are reset before each call, because each call overwrites them with the lengths
    // it used.
    DWORD cch = static_cast<DWORD>(name.size());
    DWORD cb = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LONG e = RegEnumValueA(key, i, name.data(), &cch, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &cb);
    if (e == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) return ERROR_SUCCESS;
    // When the data does not fit, the buffer grows to the reported size or to double its size,
    // whichever is larger, and the same index is asked for again.
    if (e == static_cast<LONG>(ERROR_MORE_DATA)) {
      data.resize(std::max<std::size_t>(cb, data.size() * 2));
      continue;
    }
    if (e) return e;
    values.push_back({std::string(name.data(), cch), type, data.substr(0, cb)});
    ++i;
  }
}

LONG EnumSubKeys(HKEY key, std::vector<std::string>& names) {
  for (DWORD i = 0;; ++i) {
    char name[256];  // the longest key name and its terminator
    DWORD cch = sizeof name;
    LONG e = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (e == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) return ERROR_SUCCESS;
    if (e) return e;
    // cch holds the name's length without its terminator.
    names.emplace_back(name, cch);
  }
}

}  // namespace tqv::registry
