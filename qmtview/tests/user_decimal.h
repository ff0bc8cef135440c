#pragma once
// Sets the user's decimal separator in the regional settings of the test's machine.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "platform/user/regional.h"

namespace qmtview::testing {

inline void SetUserDecimal(const char* separator) {
  HKEY h = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, tqv::user::kInternationalKey, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
      0);
  ASSERT_EQ(RegSetValueExA(h, "sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(separator),
                           static_cast<DWORD>(std::string(separator).size() + 1)),
            0);
  RegCloseKey(h);
}

}  // namespace qmtview::testing
