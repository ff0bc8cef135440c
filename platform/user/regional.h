#pragma once
// The user's regional settings as programs ask for them (the user default
// locale): the per-user value under HKEY_CURRENT_USER\Control Panel\International
// when it is set, else the process environment's locale (LC_ALL, LC_NUMERIC,
// LANG as the C library reads them), else the built-in default.
#include <string>

namespace tqv::user {

// The key below HKEY_CURRENT_USER that holds the per-user regional values.
inline constexpr const char* kInternationalKey = "Control Panel\\International";

// The decimal separator ("sDecimal"): never empty; "." by default.
std::string DecimalSeparator();

}  // namespace tqv::user
