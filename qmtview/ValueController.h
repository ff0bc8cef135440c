#pragma once
// The value type, range and step of one parameter row: checks a typed value
// and formats values to the step's precision (digits are cut, never
// rounded). FormatValue always writes "." as decimal point; the numeric
// forms of FormatValueIsNumeric use the user's decimal separator (read from
// the user's regional settings once, when first needed, unless the owner
// handed one over) so that they read as numbers in the user's format. Check leaves the text of its result in
// ErrorDescr: "No Error", "Value can not be empty", "Not a numeric value",
// "Value is too low", "Value is too high", "String is too long" or, for a
// value of any type that holds a tab or a line break (the value files'
// separators), "Value can not hold a tab or line break".
#include <optional>
#include <string>

#include "qmtview/Extractor.h"

namespace qmtview {

class ValueController {
 public:
  // Stored in capitals.
  void SetValueType(const std::string& type);
  const std::string& ValueType() const { return valueType_; }
  // An empty text changes nothing; "a - b" gives both bounds; a single
  // number is the upper bound.
  void SetRange(const std::string& range);
  const std::string& Range() const { return range_; }
  const std::string& LowerBound() const { return lowerBound_; }
  const std::string& UpperBound() const { return upperBound_; }
  std::string RangeUpper() const { return FormatValue(upperBound_); }
  std::string RangeLower() const { return FormatValue(lowerBound_); }
  void SetStepSize(const std::string& step) { stepSize_ = step; }
  const std::string& StepSize() const { return stepSize_; }
  const std::string& ErrorDescr() const { return errorDescr_; }

  bool Check(const std::string& value);
  std::string FormatValue(const std::string& value) const;
  std::string FormatValueIsNumeric(const std::string& value) const;

  // The number of times s occurs in text.
  static long CountOccurrences(const std::string& text, const std::string& s);
  // The separator FormatValueIsNumeric uses: the user's when it is "." or
  // ",", else ".".
  char NumericSeparator() const;
  // That separator as the user's regional settings give it now.
  static char UserNumericSeparator();
  // Uses separator (an owner's UserNumericSeparator, read once for many
  // rows) instead of reading the settings.
  void SetNumericSeparator(char separator) { separator_ = separator; }

 private:
  std::string Format(const std::string& value, char separator) const;

  std::string valueType_;
  std::string range_;
  std::string lowerBound_;
  std::string upperBound_;
  std::string stepSize_;
  std::string errorDescr_;
  Extractor rangeParts_;
  mutable std::optional<char> separator_;
};

// Whether text reads as a number with the given decimal separator (blanks
// around, a sign, digits with at most one separator, an exponent).
bool IsNumericText(const std::string& text, char separator);
// The number of such a text (nullopt when it is not one).
std::optional<double> NumberOf(const std::string& text, char separator);

}  // namespace qmtview
