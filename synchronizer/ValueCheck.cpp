/*
 * Checks one value-file line against the module database. DecimalNumber and RoundToLong read
 * numbers the same way in every locale and keep them within 32 bits, and RangeBounds splits range
 * texts into bounds. CheckParameterValue combines these. For a writable parameter of type INT, STR
 * or RE with a range, it rebuilds the line group by group, putting the default in place of each
 * value that is out of bounds. Each replacement adds a report record, and the parameter goes on
 * the changed list once per line. Other lines pass through as read, and failures return false with
 * a message.
 */
#include "synchronizer/ValueCheck.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "synchronizer/ModuleQueries.h"

namespace synchronizer {

using tqv::sql::Recordset;

// Example: "  -3.5e2 " is trimmed to "-3.5e2"; the sign, the digits "3" and "5" around the point
// and the exponent digits "2" are read, and the result is -350. "5." and ".5" pass, while "." and
// "1e" give nullopt.
std::optional<double> DecimalNumber(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(" \t");
  const std::string s = text.substr(first, last - first + 1);
  size_t i = 0;
  // s is not empty here, because at least one non-blank was found.
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // digits counts the digits on both sides of the point, so one digit anywhere is enough.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars reads no leading "+" and no bare "." forms such as "5." or ".5"
  // differently from the rule above, so give it a normalised text.
  std::string normal = s[0] == '+' ? s.substr(1) : s;
  std::optional<double> v = tqv::text::ParseDouble(normal);
  // A result that is not finite, as an exponent that is too large can give, counts as no number.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// No number and "0" both give 0, so callers cannot tell them apart.
double TextToNumber(const std::string& text) { return DecimalNumber(text).value_or(0.0); }

std::optional<long> RoundToLong(double v) {
  // 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  const double r = std::nearbyint(v);  // the default rounding: halves to even
  // The comparison is negated so that NaN, which fails every comparison, is rejected as well.
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return static_cast<long>(r);
}

namespace {

// The search starts at index 1, so a minus on the lower bound is a sign: "-5-10" splits at 2 into
// -5 and 10, and "-5" is one number.
size_t SeparatorOf(const std::string& range) { return range.size() < 2 ? std::string::npos : range.find('-', 1); }

}  // namespace

bool RangeHasSeparator(const std::string& range) { return SeparatorOf(range) != std::string::npos; }

Bounds RangeBounds(const std::string& range) {
  const size_t sep = SeparatorOf(range);
  if (sep == std::string::npos) {
    const double v = TextToNumber(TrimBlanks(range));
    return {v, v};
  }
  // "1 - 10" gives {1, 10}; "5-" gives an upper bound of 0, because an empty text reads as 0.
  return {TextToNumber(TrimBlanks(range.substr(0, sep))), TextToNumber(TrimBlanks(range.substr(sep + 1)))};
}

void AddChangedParameter(RunLists& lists, const std::string& parIdx) { lists.changedParameters.push_back(parIdx); }

void AddReportRecord(RunLists& lists, const std::string& parIdx, const std::string& group, const std::string& replaced,
                     const std::string& newValue) {
  lists.records.push_back({parIdx, group, replaced, newValue});
}

namespace {

// The bounds of one row's range. A text's range of one number is its
// longest length, as the client's check reads it: a shorter text is valid.
Bounds RowBounds(const std::string& range, bool text) {
  // Example: an STR range of "20" gives {0, 20}, but an INT range of "20" gives {20, 20}.
  Bounds b = RangeBounds(range);
  if (text && !RangeHasSeparator(range)) b.lower = 0;
  return b;
}

// The bounds over every row of the parameter (the recordset is left on its first row).
Bounds BoundsOfRows(Recordset& rs, bool text) {
  Bounds b;
  rs.MoveLast();
  const long count = rs.RecordCount();
  rs.MoveFirst();
  // A single row with an empty range leaves the bounds at {0, 0}.
  if (count == 1) {
    const std::string range = rs.Fields("Range").AsText();
    if (!range.empty()) b = RowBounds(range, text);
    return b;
  }
  for (long row = 0; !rs.Eof(); rs.MoveNext(), ++row) {
    const std::string range = rs.Fields("Range").AsText();
    if (range.empty()) continue;
    const Bounds r = RowBounds(range, text);
    // A row without a separator replaces everything before it, row 0 starts the union and later
    // separated rows widen it. Rows "1-5" and "3-9" give {1, 9}; rows "1-5" and "7" give {7, 7};
    // an empty row 0 followed by "3-9" gives {0, 9}.
    if (!RangeHasSeparator(range) || row == 0) {
      b = r;
    } else {
      if (r.lower < b.lower) b.lower = r.lower;
      if (r.upper > b.upper) b.upper = r.upper;
    }
  }
  // The reads after BoundsOfRows take Range, Default and ParIdx from the first row.
  rs.MoveFirst();
  return b;
}

}  // namespace

bool CheckParameterValue(tqv::sql::Database& db, const DatLine& line, const std::string& lineAsRead, RunLists& lists,
                         std::string* out, std::string* failure) {
  // Parameters the database does not mark writable keep their line; an
  // empty Dir and a missing row count as writable.
  if (std::optional<std::string> dir = DirOf(db, line.parIdx); dir && dir->find('W') == std::string::npos) {
    *out = lineAsRead;
    return true;
  }
  Recordset rs = AttributeRows(db, line.parIdx);
  if (rs.Eof()) {
    *failure = "parameter " + line.parIdx + " has no row in [Attribute(T)]";
    return false;
  }
  // The type is upper-cased, so "int" counts as INT.
  const std::string type = tqv::text::UpperAnsi(rs.Fields("Type").AsText());
  const Bounds bounds = BoundsOfRows(rs, type == "STR");
  const std::string range = rs.Fields("Range").AsText();
  const std::string defaultValue = rs.Fields("Default").AsText();  // Null gives ""
  const std::string parIdx = rs.Fields("ParIdx").AsText();
  // Only the first row's range decides here: if it is empty, the line passes through even when
  // other rows have ranges.
  if ((type != "INT" && type != "STR" && type != "RE") || range.empty()) {
    *out = lineAsRead;
    return true;
  }
  // The rebuilt line starts with the database's ParIdx, not with the one read from the line.
  std::string newLine = parIdx;
  bool changed = false;
  for (int g = 0; g < 4; ++g) {
    const std::string& v = line.values[g];
    bool keep = false;
    if (type == "INT") {
      // An empty INT value stays unkept and is replaced by the default; the same happens for RE.
      if (!v.empty()) {
        std::optional<double> number = DecimalNumber(v);
        std::optional<long> value;
        if (number) value = RoundToLong(*number);
        std::optional<long> upper = RoundToLong(bounds.upper), lower = RoundToLong(bounds.lower);
        // A bound that does not fit 32 bits also fails, even when the value fits.
        if (!value || !upper || !lower) {
          *failure = "the value \"" + v + "\" of setting group " + std::to_string(g + 1) + " of parameter " +
                     line.parIdx + " is not a whole number in the range of 32 bits";
          return false;
        }
        // With range "1-10", "10.4" rounds to 10 and is kept as written.
        keep = *upper >= *value && *value >= *lower;
      }
    } else if (type == "STR") {
      std::optional<long> upper = RoundToLong(bounds.upper), lower = RoundToLong(bounds.lower);
      if (!upper || !lower) {
        *failure = "the range \"" + range + "\" of parameter " + line.parIdx + " is not in the range of 32 bits";
        return false;
      }
      const long length = static_cast<long>(v.size());
      // The length is the text's byte count; an empty value is kept when the lower bound is 0 or
      // below.
      keep = length >= *lower && length <= *upper;
    } else if (!v.empty()) {
      // A value that is no number reads as 0 and is kept when 0 lies within the bounds.
      const double x = TextToNumber(v);
      keep = bounds.lower <= x && x <= bounds.upper;
    }
    newLine += '\t';
    if (keep) {
      newLine += v;
    } else {
      newLine += defaultValue;
      changed = true;
      // Groups are numbered from 1 to 4 in the record.
      AddReportRecord(lists, parIdx, std::to_string(g + 1), v, defaultValue);
    }
  }
  newLine += line.furtherGroups;
  // The parameter is added once per line, however many of its groups were replaced.
  if (changed) AddChangedParameter(lists, parIdx);
  *out = newLine;
  return true;
}

}  // namespace synchronizer
