// A number typed on a tool's command line is taken whole and within its
// bounds, or not at all.
#include "platform/process/number_argument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tqv::process {
namespace {

TEST(NumberArgument, TakesOnlyAWholeDecimalNumberWithinItsBounds) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"0", 0},        {"65535", 65535}, {"-5", std::nullopt},  // below the bound
      {"65536", std::nullopt},                                  // above it: not cut to 65535, not wrapped to 0
      {"10abc", std::nullopt}, {"1,5", std::nullopt}, {"1.5", std::nullopt}, {"1e3", std::nullopt},
      {"", std::nullopt},      {" 5", std::nullopt},  {"5 ", std::nullopt},  {"+5", std::nullopt},
      {"0x10", std::nullopt},  {"99999999999999999999", std::nullopt},  // beyond any integer type
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumberIn(c.text, 0, 65535), c.value) << "'" << c.text << "'";
  EXPECT_EQ(WholeNumberIn("-7", -10, -1), -7);
}

TEST(NumberArgument, TheRefusalSaysWhatWasTypedAndWhatIsTaken) {
  EXPECT_EQ(NumberRefusal("tqv-qrbsim", "--tcp", "80a", 0, 65535),
            "tqv-qrbsim: --tcp takes a whole number from 0 to 65535, not '80a'");
}

}  // namespace
}  // namespace tqv::process
