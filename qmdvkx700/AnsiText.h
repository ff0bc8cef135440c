#pragma once
// The module's texts arrive as UTF-16 strings that may be null; it works on
// them as Windows-1252 text.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/text/codepage.h"

namespace qmd {

// text as Windows-1252; a null text is empty.
inline std::string Ansi(const OLECHAR* text) {
  return tqv::text::WideToAnsi(text ? std::u16string_view(text) : std::u16string_view());
}

}  // namespace qmd
