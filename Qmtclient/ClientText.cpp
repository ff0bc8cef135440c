/*
 * Converts BSTR and UTF-16 text to and from the Windows code page through the platform text
 * library, and trims, checks and compares texts.
 */
#include "Qmtclient/ClientText.h"

#include "common/InstanceId.h"
#include "platform/text/codepage.h"

namespace qmt {

std::string Ansi(BSTR text) { return tqv::text::WideToAnsi(tqv::com::BstrView(text)); }
std::string Ansi(std::u16string_view text) { return tqv::text::WideToAnsi(text); }
std::u16string Wide(std::string_view ansi) { return tqv::text::AnsiToWide(ansi); }

std::u16string TrimWide(std::u16string_view text) {
  const std::u16string_view blanks = u" \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank input has no non-blank character and yields empty; otherwise u"  ab\t"
  // gives first 2 and last 3, so "ab".
  if (first == std::u16string_view::npos) return std::u16string();
  const size_t last = text.find_last_not_of(blanks);
  return std::u16string(text.substr(first, last - first + 1));
}

bool IsSafeInstanceId(std::u16string_view id) { return IsValidInstanceId(tqv::text::WideToAnsi(id)); }

bool SameText(BSTR a, BSTR b) {
  // A null pointer equals only another null one.
  if (!a || !b) return a == b;
  return tqv::com::BstrView(a) == tqv::com::BstrView(b);
}

}  // namespace qmt
