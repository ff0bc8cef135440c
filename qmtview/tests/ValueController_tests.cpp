// The value controller's formats and checks, the extractor and the view-type
// entry, as tables of cases, for users whose decimal separator is "." and ",".
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/user/regional.h"
#include "qmtview/ControlError.h"
#include "qmtview/Extractor.h"
#include "qmtview/ValueController.h"
#include "qmtview/ViewTypeManager1.h"
#include "qmtview/tests/user_decimal.h"

namespace {

using namespace qmtview;
using qmtview::testing::SetUserDecimal;
using tqv::testing::MachineTest;

// Builds a controller from the value type, the range and the step. An empty range or step is
// passed on as empty text.
ValueController Controller(const char* type, const char* range, const char* step) {
  ValueController c;
  c.SetValueType(type);
  c.SetRange(range);
  c.SetStepSize(step);
  return c;
}

struct FormatCase {
  const char* type;
  const char* step;
  const char* value;
  const char* formatted;
};

// Values are cut, not rounded, to the step's decimals: "12.999" gives "12.99". For "1.234,567" the
// comma is taken as the decimal separator and the point is dropped, giving 1234.567 and then
// "1234.56". An empty step keeps the decimals as typed. STR values pass through unchanged.
const FormatCase kFormatCases[] = {
    {"RE", "0.01", "5", "5.00"},
    {"RE", "0.01", "5,5", "5.50"},
    {"RE", "0.01", "1.234,567", "1234.56"},
    {"RE", "0.01", ",25", "0.25"},
    {"RE", "0.01", "007.5", "7.50"},
    {"RE", "0.01", "12.", "12.00"},
    {"RE", "0.01", "12.999", "12.99"},
    {"INT", "1", "12.9", "12"},
    {"INT", "1", "007", "07"},
    {"INT", "1", "0", "0"},
    {"RE", "", "1 234,5", "1234.5"},
    {"RE", "", "12.", "12."},
    {"RE", "", ".5", "0.5"},
    {"re", "0.1", "3", "3.0"},
    {"LBL", "0.1", "3", "3.0"},
    {"STR", "0.01", "1,5 x", "1,5 x"},
    {"RE", "0.01", "", ""},
};

class ValueControllerTest : public MachineTest {};

TEST_F(ValueControllerTest, FormatValueCutsToTheStepAndAlwaysWritesAPoint) {
  // Every case runs for both user separators with the same expected text. FormatValue writes a
  // point whatever the user's setting is.
  for (const char* user : {".", ","}) {
    SetUserDecimal(user);
    for (const FormatCase& c : kFormatCases) {
      SCOPED_TRACE(std::string("user ") + user + ", " + c.type + " step '" + c.step + "' value '" + c.value + "'");
      ValueController v = Controller(c.type, "", c.step);
      EXPECT_EQ(v.FormatValue(c.value), c.formatted);
    }
  }
}

TEST_F(ValueControllerTest, FormatValueIsNumericWritesTheUsersSeparator) {
  struct Case {
    const char* user;
    char expected;
  };
  // A user setting of ";" or an empty one falls back to the point. The point is swapped for the
  // user's separator in every expected text except STR's, LBL included.
  for (const Case& u : {Case{".", '.'}, Case{",", ','}, Case{";", '.'}, Case{"", '.'}}) {
    SetUserDecimal(u.user);
    for (const FormatCase& c : kFormatCases) {
      SCOPED_TRACE(std::string("user '") + u.user + "', value '" + c.value + "'");
      ValueController v = Controller(c.type, "", c.step);
      std::string expected = c.formatted;
      if (std::string(c.type) != "STR") {
        for (char& ch : expected) {
          if (ch == '.') ch = u.expected;
        }
      }
      EXPECT_EQ(v.FormatValueIsNumeric(c.value), expected);
    }
  }
}

struct CheckCase {
  const char* type;
  const char* range;
  const char* step;
  std::string value;
  bool passes;
  const char* text;
};

TEST_F(ValueControllerTest, CheckGivesTheExactTextsForEveryUser) {
  // The value is cut to the step before it is compared. "10.7" with step 1 becomes 10, inside 0 -
  // 10. "100.009" with step 0.01 becomes 100.00, not above 100. A single number is only an upper
  // bound, so -5000 passes. For STR the bounds limit the length. LBL and DATE pass anything, even
  // an empty value.
  const CheckCase cases[] = {
      {"INT", "0 - 10", "1", "10", true, "No Error"},
      {"INT", "0 - 10", "1", "0", true, "No Error"},
      {"INT", "0 - 10", "1", "11", false, "Value is too high"},
      {"INT", "0 - 10", "1", "-1", false, "Value is too low"},
      {"INT", "0 - 10", "1", "10.7", true, "No Error"},
      {"INT", "0 - 10", "1", "10,7", true, "No Error"},
      {"INT", "0 - 10", "1", "", false, "Value can not be empty"},
      {"INT", "0 - 10", "1", "abc", false, "Not a numeric value"},
      {"INT", "0 - 10", "1", "1e", false, "Not a numeric value"},
      {"RE", "100", "0.01", "100", true, "No Error"},
      {"RE", "100", "0.01", "100.01", false, "Value is too high"},
      {"RE", "100", "0.01", "100.009", true, "No Error"},
      {"RE", "100", "0.01", "-5000", true, "No Error"},
      {"RE", "0.05 - 1", "0.01", "0.049", false, "Value is too low"},
      {"RE", "0.05 - 1", "0.01", "0,05", true, "No Error"},
      {"RE", "", "", "123456", true, "No Error"},
      {"STR", "20", "", std::string(20, 'x'), true, "No Error"},
      {"STR", "20", "", std::string(21, 'x'), false, "String is too long"},
      {"STR", "0 - 32", "", std::string(32, 'x'), true, "No Error"},
      {"STR", "0 - 32", "", std::string(33, 'x'), false, "String is too long"},
      {"STR", "", "", std::string(500, 'x'), true, "No Error"},
      {"LBL", "0 - 1", "1", "anything", true, "No Error"},
      {"DATE", "0 - 1", "1", "", true, "No Error"},
  };
  for (const char* user : {".", ","}) {
    SetUserDecimal(user);
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(std::string("user ") + user + ", " + c.type + " '" + c.range + "' step '" + c.step + "' value '" +
                   c.value + "'");
      ValueController v = Controller(c.type, c.range, c.step);
      EXPECT_EQ(v.Check(c.value), c.passes);
      EXPECT_EQ(v.ErrorDescr(), c.text);
    }
  }
}

// The value files keep a parameter's setting groups on one line, separated
// by tabs: a value holding a tab or a line break (a paste from a table)
// would move the values of the other groups, so no type takes one.
TEST_F(ValueControllerTest, CheckRefusesATabOrALineBreakOfEveryType) {
  // Spaces around a value pass, as " 7 " shows. A tab, a line break or a carriage return at either
  // end or inside is refused for each type, DATE included, even though DATE passes any other
  // value.
  const CheckCase cases[] = {
      {"RE", "0.1 - 1000", "0.1", "\t7", false, "Value can not hold a tab or line break"},
      {"RE", "0.1 - 1000", "0.1", "7\t", false, "Value can not hold a tab or line break"},
      {"RE", "", "", "7\t", false, "Value can not hold a tab or line break"},
      {"INT", "0 - 10", "1", "\t5", false, "Value can not hold a tab or line break"},
      {"INT", "0 - 10", "1", "5\r\n", false, "Value can not hold a tab or line break"},
      {"STR", "0 - 16", "", "ab\tcd", false, "Value can not hold a tab or line break"},
      {"STR", "", "", "ab\ncd", false, "Value can not hold a tab or line break"},
      {"DATE", "", "", "1\t2", false, "Value can not hold a tab or line break"},
      {"STR", "0 - 16", "", "ab cd", true, "No Error"},
      {"RE", "0.1 - 1000", "0.1", " 7 ", true, "No Error"},
  };
  for (const char* user : {".", ","}) {
    SetUserDecimal(user);
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(std::string("user ") + user + ", " + c.type + " value '" + c.value + "'");
      ValueController v = Controller(c.type, c.range, c.step);
      EXPECT_EQ(v.Check(c.value), c.passes);
      EXPECT_EQ(v.ErrorDescr(), c.text);
    }
  }
}

// LowerBound and UpperBound give the range's text as written. RangeLower and RangeUpper format it
// to the step, so 500 becomes "500.00".
TEST_F(ValueControllerTest, RangeGivesBoundsAndKeepsThemWhenEmpty) {
  ValueController v = Controller("RE", "0.05 - 500", "0.01");
  EXPECT_EQ(v.LowerBound(), "0.05");
  EXPECT_EQ(v.UpperBound(), "500");
  EXPECT_EQ(v.RangeLower(), "0.05");
  EXPECT_EQ(v.RangeUpper(), "500.00");
  v.SetRange("");
  EXPECT_EQ(v.Range(), "0.05 - 500") << "an empty range changes nothing";
  v.SetRange("100");
  EXPECT_EQ(v.UpperBound(), "100");
  EXPECT_EQ(v.LowerBound(), "0.05") << "a single number is the upper bound only";
  // Text that is no number replaces the Range text, but the bounds from the last numeric range
  // stay in force.
  v.SetRange("many");
  EXPECT_EQ(v.Range(), "many");
  EXPECT_EQ(v.UpperBound(), "100") << "a text that is no number is kept as the range only";
  ValueController s = Controller("STR", "abc", "");
  EXPECT_EQ(s.UpperBound(), "");
  // An upper bound that is no number refuses even a one-character string.
  ValueController bad = Controller("STR", "1 - x", "");
  EXPECT_FALSE(bad.Check("a"));
  EXPECT_EQ(bad.ErrorDescr(), "String is too long") << "an upper bound that is not a number fails every value";
  EXPECT_EQ(ValueController::CountOccurrences("1.2.3", "."), 2);
  // The count includes matches that overlap: "aa" is found in "aaa" at positions 0 and 1, so the
  // result is 2.
  EXPECT_EQ(ValueController::CountOccurrences("aaa", "aa"), 2);
}

TEST(ExtractorTest, SplitsAsTheInfoStringsNeed) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> fields;
  };
  // A trailing separator adds no field, but a lone separator gives one empty field, and empty text
  // gives none. Separators can span several characters and match without regard to case: "xy"
  // splits "1xY2XY3".
  const Case cases[] = {
      {"a\nb\n", "\n", {"a", "b"}},
      {"a\nb", "\n", {"a", "b"}},
      {"", "\n", {}},
      {"\n", "\n", {""}},
      {"a\n\nb", "\n", {"a", "", "b"}},
      {"0=Off\t1=On\t", "\t", {"0=Off", "1=On"}},
      {"1xY2XY3", "xy", {"1", "2", "3"}},
      {"0.05 - 500", " - ", {"0.05", "500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    Extractor e;
    // Extracting "old" fields first checks that the second Extract replaces them rather than
    // adding to them.
    e.Extract("old\nfields\nhere", "\n");
    e.Extract(c.text, c.separator);
    EXPECT_EQ(e.Fields(), c.fields);
    EXPECT_EQ(e.COUNT(), static_cast<long>(c.fields.size()));
    // An index of COUNT or below zero gives an empty string instead of failing.
    EXPECT_EQ(e.Item(e.COUNT()), "");
    EXPECT_EQ(e.Item(-1), "");
  }
}

TEST(ViewTypeManager1Test, SeparateTakesTheEntryApart) {
  struct Case {
    const char* text;
    const char* entries[3];
  };
  // The first word must hold a semicolon. The second is cut to 12 characters, and runs of spaces
  // count as one. Only the text before the first tab is read. Text with no semicolon leaves all
  // three entries empty.
  const Case cases[] = {
      {"1;2 PDIF On", {"1;2", "PDIF", "On"}},
      {"1;2 PDIF Off", {"1;2", "PDIF", "Off"}},
      {"1;2   PDIF   Off", {"1;2", "PDIF", "Off"}},
      {"1;2 PDIF", {"1;2", "PDIF", ""}},
      {"12;34 ABCDEFGHIJKLMNOP", {"12;34", "ABCDEFGHIJKL", ""}},
      {"1;2 PDIF On\t3;4 X Off", {"1;2", "PDIF", "On"}},
      {"no semicolon", {"", "", ""}},
      {"", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ViewTypeManager1 m;
    // Separating an earlier entry first checks that each call clears the entries left by the one
    // before.
    m.Separate("9;9 OLD On");
    m.Separate(c.text);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Entry(i), c.entries[i]) << i;
    EXPECT_EQ(m.Entry(3), "");
  }
}

// A semicolon group run straight into letters raises a ControlFailure with number 5. FAIL catches
// the case where nothing is thrown.
TEST(ViewTypeManager1Test, NoSpaceAfterTheSemicolonIsError5) {
  ViewTypeManager1 m;
  try {
    m.Separate("1;2PDIF");
    FAIL() << "no error";
  } catch (const ControlFailure& f) {
    EXPECT_EQ(f.Error().number, 5);
    EXPECT_EQ(f.Error().description, "Invalid procedure call or argument");
  }
}

}  // namespace
