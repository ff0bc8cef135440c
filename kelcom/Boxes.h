#pragma once
// Kelcom's message boxes: every one is shown at once, without owner window,
// and answered by the platform's policy when nobody is there; and the ways
// their texts carry a failing result.
#include <string>

#include "platform/base/win_types.h"
#include "platform/ui/ui.h"

namespace kelcom {

// Captions of the common areas.
inline constexpr char kCommonTitle[] = "ERROR in Kelcom (common)";
inline constexpr char kStorageTitle[] = "ERROR in Kelcom (storage)";
inline constexpr char kMainTitle[] = "ERROR in Kelcom (main)";

// Shows a box without owner window; the button pressed.
int ShowBox(const std::string& text, const std::string& caption, UINT type = MB_OK);
// A result as a signed decimal number ("-2147467259").
std::string SignedDecimal(HRESULT hr);
// text + "\nHRESULT = " + the result as a signed decimal number.
std::string WithHresult(const std::string& text, HRESULT hr);

}  // namespace kelcom
