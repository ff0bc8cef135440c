/*
 * Tests FormatChecked with printf-style conversions over std::string, C strings, integers and
 * floating values, including star widths and precisions. They also check that text passed as an
 * argument is copied literally rather than read as a format, and that long results are not cut.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/log/checked_format.h"

using tqv::log::FormatChecked;

TEST(CheckedFormat, FormatsEveryKindOfArgument) {
  std::string name = "C:\\x\\%s.dat";
  const char* cname = "inst";
  LONG res = -99000;
  DWORD code = 0x80004005u;
  std::int64_t big = 1234567890123;
  // The %s inside name is data and appears unchanged in the result.
  EXPECT_EQ(FormatChecked("\tGetInstanceDir:\tWARNING --> Failed to open %s, lRes=%i", name, res),
            "\tGetInstanceDir:\tWARNING --> Failed to open C:\\x\\%s.dat, lRes=-99000");
  // 0x80004005 under %08X gives 80004005, and 3.14159 under %5.2f gives " 3.14".
  EXPECT_EQ(FormatChecked("%s|%08X|%lld|%zu|%5.2f|%g|%c|%%", cname, code, big, size_t{7}, 3.14159, 0.5, 'Z'),
            "inst|80004005|1234567890123|7| 3.14|0.5|Z|%");
  // Width 4 right-aligns 42, width 3 with '-' pads "a" on the right, and precision 2 cuts "abcdef"
  // to "ab".
  EXPECT_EQ(FormatChecked("[%*d] [%-*s] [%.*s]", 4, 42, 3, "a", 2, "abcdef"), "[  42] [a  ] [ab]");
  EXPECT_EQ(FormatChecked("no conversions"), "no conversions");
  EXPECT_EQ(FormatChecked("%s", "literal"), "literal");
}

TEST(CheckedFormat, DataArgumentsAreNeverFormats) {
  std::string fromData = "%s%n%x%%";
  EXPECT_EQ(FormatChecked("Message:\t%s", fromData), "Message:\t%s%n%x%%");
}

TEST(CheckedFormat, LongTextsAreNotCut) {
  std::string longText(100000, 'x');
  // 100000 bytes plus the two brackets.
  EXPECT_EQ(FormatChecked("<%s>", longText).size(), 100002u);
}
