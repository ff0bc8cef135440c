#pragma once
// The value check of one parameter line: each of its four setting-group
// values is compared with the parameter's type and range in the module
// database; a value that does not fit a writable parameter is replaced by
// the parameter's default, and every replacement is recorded.
//
// Numbers are read locale-free: a decimal number with a point, whatever the
// user's locale.
#include <optional>
#include <string>

#include "platform/sql/database.h"
#include "synchronizer/RunState.h"
#include "synchronizer/ValueLines.h"

namespace synchronizer {

// The value of a text that is wholly a decimal number (blanks around it, a
// sign, digits with at most one point, an exponent); nullopt otherwise.
std::optional<double> DecimalNumber(const std::string& text);

// A number text as a double: its decimal value, 0 when it is no number.
double TextToNumber(const std::string& text);

// Rounds to the nearest integer, halves to the even neighbour, as 32-bit;
// nullopt when the result does not fit.
std::optional<long> RoundToLong(double v);

// The bounds of a range text: "lower - upper" (the first "-" at or after
// the second character separates them, blanks trimmed) or one number that
// is both bounds.
struct Bounds {
  double lower = 0;
  double upper = 0;
};
Bounds RangeBounds(const std::string& range);
// True when the range has a separating "-".
bool RangeHasSeparator(const std::string& range);

// Appends to the run's lists.
void AddChangedParameter(RunLists& lists, const std::string& parIdx);
void AddReportRecord(RunLists& lists, const std::string& parIdx, const std::string& group, const std::string& replaced,
                     const std::string& newValue);

// Checks one parameter line (as SplitDatLine cut lineAsRead). On success
// *out is the line to write (lineAsRead itself when nothing is checked).
// On failure *failure says why, and records appended for earlier groups of
// the line stay. Query errors throw tqv::sql::SqlError.
bool CheckParameterValue(tqv::sql::Database& db, const DatLine& line, const std::string& lineAsRead, RunLists& lists,
                         std::string* out, std::string* failure);

}  // namespace synchronizer
