#pragma once
// The evaluator's windows as the tests that drive it name them: the main
// window, and disturbance window 1 of the sample recording (NORTH SUBS).
#include <string>

#include "platform/ui/remote_client.h"

namespace zentrix_testing {

inline const std::string kMainTitle = "Zentrix - Disturbance Evaluator";
inline const tqv::ui::remote::WindowRef kMain = tqv::ui::remote::WindowRef::Caption(kMainTitle);
inline const std::string kWindow1Title = "[1]   Station: NORTH SUBS   12 Mar 2004  10:05:07.250";
inline const tqv::ui::remote::WindowRef kWindow1 = tqv::ui::remote::WindowRef::Caption(kWindow1Title);
// The same title as xdotool's pattern.
inline const char* const kWindow1Pattern = "\\[1\\]   Station: NORTH SUBS   12 Mar 2004  10:05:07\\.250";

}  // namespace zentrix_testing
