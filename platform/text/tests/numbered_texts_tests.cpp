/*
 * Checks ParseNumberedTexts against a table of cases. Each case gives the number-to-text map and
 * the error lines it should produce. Each case is parsed twice: once collecting errors, and once
 * with a null list, which must give the same map.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/numbered_texts.h"

using tqv::text::ParseNumberedTexts;

TEST(NumberedTexts, LinesGiveTextsByNumberAndBadLinesAreNamed) {
  // A repeated number keeps its first text and names the later line. -1 and 2147483648 both fail
  // as numbers, so accepted numbers here run from 0 to 2147483647.
  const struct {
    const char* content;
    std::map<long, std::string> texts;
    std::vector<std::string> errors;
  } cases[] = {
      {"", {}, {}},
      {"# comment\n\n7\tseven\r\n", {{7, "seven"}}, {}},                 // CR LF lines, comments, blanks
      {"1\ta\tb\n2\t\n", {{1, "a\tb"}, {2, ""}}, {}},                     // the text runs to the line end
      {"0\tzero\n2147483647\tlast", {{0, "zero"}, {2147483647, "last"}}, {}},
      {"x\tno\n-1\tneg\n2147483648\tbig\nnotab\n",
       {},
       {"line 1: expected a number, a TAB and the text", "line 2: expected a number, a TAB and the text",
        "line 3: expected a number, a TAB and the text", "line 4: expected a number, a TAB and the text"}},
      {"5\tfirst\n5\tsecond\n", {{5, "first"}}, {"line 2: text 5 given twice"}},
      {" #x\n", {}, {"line 1: expected a number, a TAB and the text"}},  // only a leading "#" comments
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    EXPECT_EQ(ParseNumberedTexts(c.content, &errors), c.texts) << c.content;
    EXPECT_EQ(errors, c.errors) << c.content;
    // Without a list the same texts come back.
    EXPECT_EQ(ParseNumberedTexts(c.content, nullptr), c.texts) << c.content;
  }
}
