#include "platform/user/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <vector>

#include "platform/registry/registry.h"

namespace tqv::user {
namespace {

// A non-empty REG_SZ value of the International key, or "".
std::string UserValue(const char* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternationalKey, 0, KEY_READ, &h) != 0) return {};
  std::string out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(h, name, nullptr, &type, nullptr, &size) == 0 && type == REG_SZ && size > 0) {
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(h, name, nullptr, &type, data.data(), &size) == 0) {
      out.assign(reinterpret_cast<const char*>(data.data()));
    }
  }
  RegCloseKey(h);
  return out;
}

// The radix character of the environment's numeric locale, without
// touching the process's global locale.
std::string EnvironmentDecimalPoint() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return {};
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  std::string out = radix ? radix : "";
  freelocale(loc);
  return out;
}

}  // namespace

std::string DecimalSeparator() {
  std::string s = UserValue("sDecimal");
  if (s.empty()) s = EnvironmentDecimalPoint();
  return s.empty() ? std::string(".") : s;
}

}  // namespace tqv::user
