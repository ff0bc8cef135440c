/*
 * Parses numeric text with a chosen decimal separator, formats parameter values to the precision
 * of a step, and checks typed values against a type and range. IsNumericText is a hand-written
 * scanner. NumberOf swaps the separator for "." before the library parse. Format turns every "."
 * or "," into one separator, keeps only the last one, then pads or cuts digits to the step's
 * decimals. Check runs a value through FormatValueIsNumeric and NumberOf, then compares it with
 * the bounds SetRange stored. The user's separator is read at most once per object and cached.
 */
#include "qmtview/ValueController.h"

#include <cctype>

#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/user/regional.h"

namespace qmtview {
namespace {

// Strips spaces and tabs from both ends; an all-blank text gives "".
std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Number of characters after the last occurrence of c (0 without one).
size_t DecimalsAfter(const std::string& s, char c) {
  // For example "1.25" with '.' finds p = 1, giving 4 - 1 - 1 = 2.
  size_t p = s.rfind(c);
  return p == std::string::npos ? 0 : s.size() - p - 1;
}

}  // namespace

// The scan accepts an optional sign, then digits with at most one separator anywhere among them,
// then an optional exponent. Nothing may follow. "-.5" passes, "." fails with no digits, "1e"
// fails with no exponent digits, and "1.2.3" fails because the second separator stops the loop
// short of the end.
bool IsNumericText(const std::string& text, char separator) {
  std::string s = Trimmed(text);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  bool seenSeparator = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

std::optional<double> NumberOf(const std::string& text, char separator) {
  if (!IsNumericText(text, separator)) return std::nullopt;
  std::string s = Trimmed(text);
  // The library parse only knows ".", so "1,5" with ',' becomes "1.5".
  if (separator != '.') {
    for (char& c : s) {
      if (c == separator) c = '.';
    }
  }
  return tqv::text::ParseDouble(s);
}

void ValueController::SetValueType(const std::string& type) { valueType_ = tqv::text::UpperAnsi(type); }

void ValueController::SetRange(const std::string& range) {
  if (range.empty()) return;
  // "1 - 10" splits on " - " into the lower bound "1" and the upper bound "10". A single number
  // replaces only the upper bound and leaves the lower one as it was.
  if (range.find(" - ") != std::string::npos) {
    rangeParts_.Extract(range, " - ");
    lowerBound_ = rangeParts_.Item(0);
    upperBound_ = rangeParts_.Item(1);
  } else if (IsNumericText(range, '.') || IsNumericText(range, NumericSeparator())) {
    upperBound_ = range;
  }
  range_ = range;
}

// Any other regional setting, such as an empty or longer text, falls back to '.'.
char ValueController::UserNumericSeparator() {
  const std::string s = tqv::user::DecimalSeparator();
  return (s == ".") || (s == ",") ? s[0] : '.';
}

char ValueController::NumericSeparator() const {
  // separator_ is mutable, so const callers can fill the cache; a value given by
  // SetNumericSeparator is never replaced.
  if (!separator_) separator_ = UserNumericSeparator();
  return *separator_;
}

long ValueController::CountOccurrences(const std::string& text, const std::string& s) {
  if (s.empty()) return 0;
  long n = 0;
  // Searching again from p + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1)) ++n;
  return n;
}

std::string ValueController::Format(const std::string& value, char S) const {
  // Blanks are dropped and both "." and "," become S, so every separator in the value counts.
  if (valueType_ == "STR" || value.empty()) return value;
  std::string t;
  t.reserve(value.size() + 4);
  for (char c : value) {
    if (c == ' ') continue;
    t.push_back(c == '.' || c == ',' ? S : c);
  }
  // Only the last separator stays: 1.234,5 is 1234.5.
  long n = CountOccurrences(t, std::string(1, S));
  // Each pass erases the first remaining separator, leaving only the last. For example "1.234,5"
  // with S '.' becomes "1.234.5", n is 2, and one erase gives "1234.5".
  for (long k = 0; k < n - 1; ++k) t.erase(t.find(S), 1);
  // ".5" becomes "0.5".
  if (!t.empty() && t.front() == S) t.insert(t.begin(), '0');
  if (stepSize_.empty()) return t;
  // A trailing separator goes, so "12." counts as 0 decimals.
  if (!t.empty() && t.back() == S) t.pop_back();
  size_t v = DecimalsAfter(t, S);
  size_t d = DecimalsAfter(stepSize_, '.');
  // Digits are padded or cut, never rounded. Step "0.01" turns "1234.5" into "1234.50". Step "0.1"
  // turns "3.14159" into "3.1" (cut 4). Step "1" turns "3.7" into "3": with d == 0 the separator
  // is cut too (cut 2).
  if (d > v) {
    if (t.find(S) == std::string::npos) t.push_back(S);
    t.append(d - v, '0');
  } else if (d < v) {
    size_t cut = v - d + (d == 0 ? 1 : 0);
    t.resize(t.size() - cut);
  }
  while (t.size() > d + 2 && t.front() == '0') t.erase(t.begin());
  return t;
}

std::string ValueController::FormatValue(const std::string& value) const { return Format(value, '.'); }

std::string ValueController::FormatValueIsNumeric(const std::string& value) const {
  return Format(value, NumericSeparator());
}

bool ValueController::Check(const std::string& value) {
  errorDescr_ = "No Error";
  // The value files separate a parameter's setting groups by tabs and its
  // lines by line breaks: a value holding one would move the other groups.
  if (value.find_first_of("\t\r\n") != std::string::npos) {
    errorDescr_ = "Value can not hold a tab or line break";
    return false;
  }
  // Types other than RE, INT and STR are never refused. A STR is refused only for its length: an
  // upper bound "8" lets 8 characters pass and refuses 9.
  if (valueType_ != "RE" && valueType_ != "INT") {
    if (valueType_ != "STR" || upperBound_.empty()) return true;
    std::optional<double> max = NumberOf(upperBound_, '.');
    if (max && *max >= static_cast<double>(value.size())) return true;
    errorDescr_ = "String is too long";
    return false;
  }
  if (value.empty()) {
    errorDescr_ = "Value can not be empty";
    return false;
  }
  const char S = NumericSeparator();
  // The value is formatted before it is compared, so the comparison sees the cut number. With step
  // "1", "10.9" reads as 10 and passes an upper bound of "10".
  std::optional<double> v = NumberOf(FormatValueIsNumeric(value), S);
  if (!v) {
    errorDescr_ = "Not a numeric value";
    return false;
  }
  // A bound that does not read as a number fails its comparison: it does not refuse the value.
  if (!lowerBound_.empty()) {
    std::optional<double> low = NumberOf(FormatValueIsNumeric(lowerBound_), S);
    if (low && *low > *v) {
      errorDescr_ = "Value is too low";
      return false;
    }
  }
  if (upperBound_.empty()) return true;
  std::optional<double> high = NumberOf(FormatValueIsNumeric(upperBound_), S);
  if (high && *high < *v) {
    errorDescr_ = "Value is too high";
    return false;
  }
  return true;
}

}  // namespace qmtview
