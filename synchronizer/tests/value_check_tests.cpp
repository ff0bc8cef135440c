// The value check of one parameter line against a small module database,
// and the number rules it uses.
#include <gtest/gtest.h>

#include "synchronizer/ValueCheck.h"
#include "synchronizer/tests/module_fixture.h"

namespace synchronizer_test {
namespace {

using synchronizer::RunLists;

TEST(TextToNumberTest, ReadsDecimalNumbersWithAPointAndGivesZeroForOtherTexts) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0.25", 0.25}, {"12.5", 12.5}, {"-1.25", -1.25}, {"-0.5", -0.5}, {"7", 7},   {"abc", 0},
      {"012.5", 12.5}, {" 12 ", 12},  {"+3", 3},        {".5", 0.5},    {"5.", 5},  {"1e3", 1000},
      {"", 0},         {"1,5", 0},    {"12.5.3", 0},    {"inf", 0},     {"nan", 0}, {"-", 0},
      {"0x10", 0},     {"1e", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(synchronizer::TextToNumber(c.text), c.value) << c.text;
}

TEST(TextToNumberTest, RoundsHalvesToTheEvenNeighbourWithin32Bits) {
  EXPECT_EQ(synchronizer::RoundToLong(3.4), 3);
  EXPECT_EQ(synchronizer::RoundToLong(3.5), 4);
  EXPECT_EQ(synchronizer::RoundToLong(2.5), 2);
  EXPECT_EQ(synchronizer::RoundToLong(-2.5), -2);
  EXPECT_EQ(synchronizer::RoundToLong(2147483647.0), 2147483647);
  EXPECT_EQ(synchronizer::RoundToLong(2147483648.0), std::nullopt);
}

TEST(RangeTest, SplitsAtTheFirstDashAfterTheFirstCharacter) {
  const struct {
    const char* range;
    double lower, upper;
    bool separator;
  } cases[] = {
      {"1 - 3", 1, 3, true},          {"-10 - -1", -10, -1, true}, {"0.05 - 60.00", 0.05, 60, true},
      {"5", 5, 5, false},             {"-5", -5, -5, false},       {" 0 -20 ", 0, 20, true},
      {"2-4", 2, 4, true},            {"", 0, 0, false},
  };
  for (const auto& c : cases) {
    auto b = synchronizer::RangeBounds(c.range);
    EXPECT_DOUBLE_EQ(b.lower, c.lower) << c.range;
    EXPECT_DOUBLE_EQ(b.upper, c.upper) << c.range;
    EXPECT_EQ(synchronizer::RangeHasSeparator(c.range), c.separator) << c.range;
  }
}

class CheckTest : public ModuleTest {
 protected:
  void SetUp() override { WriteCheckModule(); }
  // Checks the line; its written form, or "FAILED: why".
  std::string Check(const std::string& line) {
    auto split = synchronizer::SplitDatLine(line);
    if (!split) return "NOT A LINE";
    std::string out, failure;
    if (!synchronizer::CheckParameterValue(db_, *split, line, lists_, &out, &failure)) return "FAILED: " + failure;
    return out;
  }
  // The records as "group:replaced>new" joined by blanks.
  std::string Records() const {
    std::string s;
    for (const auto& r : lists_.records) s += (s.empty() ? "" : " ") + r.settingGroup + ":" + r.replaced + ">" + r.newValue;
    return s;
  }
  RunLists lists_;
};

TEST_F(CheckTest, ReplacesValuesOutsideTypeAndRangeByTheDefault) {
  const struct {
    const char* line;
    const char* written;
    const char* records;
  } cases[] = {
      // INT 1 - 3: 0, 4 and empty replaced, 2 kept, 3.4 rounds to 3 and stays, 3.5 rounds to 4.
      {"1\t0\t4\t2\t3.4", "1\t2\t2\t2\t3.4", "1:0>2 2:4>2"},
      {"1\t3.5\t\t1\t3", "1\t2\t2\t1\t3", "1:3.5>2 2:>2"},
      // INT -10 - -1.
      {"2\t-10\t-1\t0\t-11", "2\t-10\t-1\t-5\t-5", "3:0>-5 4:-11>-5"},
      // RE 0.05 - 60.00.
      {"3\t0.04\t60\t60.001\t", "3\t1.00\t60\t1.00\t1.00", "1:0.04>1.00 3:60.001>1.00 4:>1.00"},
      // STR 0 - 20: 20 characters and an empty value stay, 21 are replaced.
      {"4\t12345678901234567890\t123456789012345678901\t\tabc", "4\t12345678901234567890\tname\t\tabc",
       "2:123456789012345678901>name"},
      // STR 2 - 4: an empty value is shorter than 2.
      {"17\t\tab\tabcd\tabcde", "17\tabc\tab\tabcd\tabc", "1:>abc 4:abcde>abc"},
      // One number is both bounds.
      {"5\t5\t4\t6\t5.4", "5\t5\t5\t5\t5.4", "2:4>5 3:6>5"},
      {"6\t5\t5.0\t4.99\t5.01", "6\t5\t5.0\t5\t5", "3:4.99>5 4:5.01>5"},
      // An empty (Null) default gives an empty field.
      {"8\t9\t1\t1\t1", "8\t\t1\t1\t1", "1:9>"},
      // Two rows 0 - 10 and 5 - 20: bounds 0 and 20, the default of the first row.
      {"9\t20\t21\t0\t-1", "9\t20\t3\t0\t3", "2:21>3 4:-1>3"},
      // A RE value that is no number reads as 0.
      {"13\tabc\t1\t1\t1", "13\tabc\t1\t1\t1", ""},
      {"14\tabc\t1\t1\t1", "14\t1\t1\t1\t1", "1:abc>1"},
      // The type in any letter case.
      {"15\t0\t1\t1\t1", "15\t2\t1\t1\t1", "1:0>2"},
      // The index as the database holds it starts the line.
      {"0012\t0\t1\t1\t1", "12\t2\t1\t1\t1", "1:0>2"},
      {" 12\t1\t1\t1\t1", "12\t1\t1\t1\t1", ""},
  };
  for (const auto& c : cases) {
    lists_.Clear();
    EXPECT_EQ(Check(c.line), c.written) << c.line;
    EXPECT_EQ(Records(), c.records) << c.line;
    EXPECT_EQ(lists_.changedParameters.size(), lists_.records.empty() ? 0u : 1u) << c.line;
  }
}

// A text range of one number is the longest text the client lets a person
// store: every shorter text, the empty one too, is a valid setting.
TEST_F(CheckTest, ATextRangeOfOneNumberIsTheLongestLength) {
  const std::string twenty(20, 'x'), twentyOne(21, 'x');
  const struct {
    std::string line;
    std::string written;
    std::string records;
  } cases[] = {
      // STR 20.
      {"18\tFeeder 1\t\t" + twenty + "\t" + twentyOne, "18\tFeeder 1\t\t" + twenty + "\tname",
       "4:" + twentyOne + ">name"},
      {"18\ta\tname\t  \tB", "18\ta\tname\t  \tB", ""},
      // Rows STR 8 and STR 3 - 6: the one number still gives the longest length.
      {"19\t\tab\t12345678\t123456789", "19\t\tab\t12345678\tname", "4:123456789>name"},
  };
  for (const auto& c : cases) {
    lists_.Clear();
    EXPECT_EQ(Check(c.line), c.written) << c.line;
    EXPECT_EQ(Records(), c.records) << c.line;
  }
}

TEST_F(CheckTest, KeepsTheLineAsReadWhenNothingIsChecked) {
  for (const char* line : {
           "10\t9\t9\t9\t9",    // Dir R
           "11\t9\t9\t9\t9",    // Dir w in lower case is not writable
           "7\tx\ty\tz\tw",     // a label type
           "16\t9\t9\t9\t9",    // no range
           "0007\t9\t9\t9\t9",  // kept as read, leading zeros and all
       }) {
    lists_.Clear();
    EXPECT_EQ(Check(line), line);
    EXPECT_TRUE(lists_.records.empty()) << line;
  }
  EXPECT_EQ(Check("12\t9\t1\t1\t1"), "12\t2\t1\t1\t1");  // Dir W is writable
}

TEST_F(CheckTest, ThreeReplacementsInALineGiveThreeRecordsAndOneChangedEntry) {
  EXPECT_EQ(Check("1\t0\t2\t7\t9"), "1\t2\t2\t2\t2");
  EXPECT_EQ(Records(), "1:0>2 3:7>2 4:9>2");
  ASSERT_EQ(lists_.changedParameters, std::vector<std::string>{"1"});
  EXPECT_EQ(lists_.records[0].parIdx, "1");
}

TEST_F(CheckTest, ChecksFourGroupsAndKeepsFurtherOnes) {
  EXPECT_EQ(Check("1\t0\t2\t2\t2\t0\t9"), "1\t2\t2\t2\t2\t0\t9");
  EXPECT_EQ(Records(), "1:0>2");
}

TEST_F(CheckTest, FailsWithoutAttributeRowsOrForAnIntegerThatIsNoNumber) {
  EXPECT_EQ(Check("99\t1\t1\t1\t1"), "FAILED: parameter 99 has no row in [Attribute(T)]");
  EXPECT_TRUE(lists_.records.empty());
  // The records of the groups before the failing one stay.
  const std::string failed = Check("1\t0\tabc\t1\t1");
  EXPECT_EQ(failed.rfind("FAILED: the value \"abc\" of setting group 2 of parameter 1", 0), 0u) << failed;
  EXPECT_EQ(Records(), "1:0>2");
  EXPECT_TRUE(lists_.changedParameters.empty());
  EXPECT_EQ(Check("1\t99999999999\t1\t1\t1").rfind("FAILED:", 0), 0u);
}

}  // namespace
}  // namespace synchronizer_test
