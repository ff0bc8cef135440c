#pragma once
// Small text helpers of the client: BSTR and UTF-16 texts to the 8-bit
// Windows code page of messages and logs, letter case of UTF-16 texts
// (ASCII and the Latin-1 letters), and trimming.
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/text/letter_case.h"

namespace qmt {

// The text of a BSTR (a null one is empty) in the Windows code page.
std::string Ansi(BSTR text);
std::string Ansi(std::u16string_view text);
std::u16string Wide(std::string_view ansi);
using tqv::text::LowerWide;
using tqv::text::UpperWide;
// Without white space (blank, TAB, CR, LF, VT, FF) at both ends.
std::u16string TrimWide(std::u16string_view text);
// An instance identifier that may become a file or registry key name: the
// suite's one rule for instance ids (common/InstanceId.h) on the id in the
// Windows code page, as the module server takes it.
bool IsSafeInstanceId(std::u16string_view id);
// Two texts are the same (exactly; two null texts are equal too).
bool SameText(BSTR a, BSTR b);

}  // namespace qmt
