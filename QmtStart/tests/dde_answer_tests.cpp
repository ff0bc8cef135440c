// The answer forms of QmtStart's DDE service, byte for byte.
#include <gtest/gtest.h>

#include "QmtStart/DdeAnswers.h"
#include "QmtStart/RequestArgs.h"
#include "QmtStart/StarterState.h"

namespace qmtstart {
namespace {

TEST(DdeAnswers, PlainAndEmptyListAreTwoValueBytes) {
  EXPECT_EQ(PlainAnswerValue(), std::string("\x01\x00", 2));
  EXPECT_EQ(EmptyListAnswerValue(), std::string("\x00\x00", 2));
}

TEST(DdeAnswers, ListHasCountZeroBlockAndZeroFilledSlots) {
  const std::string value = ListAnswerValue({"QMDVKX700", "B", "C\xE5"});
  // With the four header bytes: 137 + 3 * 128.
  ASSERT_EQ(value.size() + 4, 137u + 384u);
  EXPECT_EQ(static_cast<unsigned char>(value[0]), 0xF0);
  EXPECT_EQ(value.substr(1, 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(value.substr(5, 128), std::string(128, '\0'));
  auto slot = [&](int i) { return value.substr(137 - 4 + 128 * i, 128); };
  EXPECT_EQ(slot(0), std::string("QMDVKX700") + std::string(128 - 9, '\0'));
  EXPECT_EQ(slot(1), std::string("B") + std::string(127, '\0'));
  EXPECT_EQ(slot(2), std::string("C\xE5") + std::string(126, '\0'));
}

TEST(DdeAnswers, ANameOf128BytesOrMoreIsCutTo127) {
  for (std::size_t length : {127u, 128u, 300u}) {
    const std::string value = ListAnswerValue({std::string(length, 'N')});
    ASSERT_EQ(value.size(), 133u + 128u);
    EXPECT_EQ(value.substr(133, 127), std::string(127, 'N')) << length;
    EXPECT_EQ(value[133 + 127], '\0') << length;
  }
}

TEST(RequestArgs, WordsUpToBlanksAndTheRest) {
  RequestArgs args("QMTViewTerminal MOD C:\\P 1 obj name with blanks");
  EXPECT_EQ(RequestWord("QMTViewTerminal MOD x"), "QMTViewTerminal");
  EXPECT_EQ(RequestWord("QMTTerminate"), "QMTTerminate");
  std::string w;
  ASSERT_TRUE(args.Next(&w));
  EXPECT_EQ(w, "MOD");
  ASSERT_TRUE(args.Next(&w));
  EXPECT_EQ(w, "C:\\P");
  ASSERT_TRUE(args.Next(&w));
  EXPECT_EQ(w, "1");
  EXPECT_EQ(args.Rest(), "obj name with blanks");

  RequestArgs few("QMTCopyTerminal onlyone");
  EXPECT_FALSE(few.Next(&w));
  EXPECT_EQ(few.Rest(), "onlyone");
  RequestArgs none("QMTCopyTerminal");
  EXPECT_FALSE(none.Next(&w));
  EXPECT_EQ(none.Rest(), "");
  // Items are read at most 500 characters long.
  RequestArgs longItem("W " + std::string(600, 'x'));
  EXPECT_EQ(longItem.Rest().size(), 498u);
}

TEST(StarterState, ModulesMatchWithoutRegardToCaseAndSavingCounts) {
  StarterState state;
  state.AddModule("QMDVKX700");
  EXPECT_TRUE(state.HasModule("QmdVkx700"));
  EXPECT_FALSE(state.HasModule("QmdVkx70"));
  state.BeginSaving();
  state.BeginSaving();
  state.EndSaving();
  EXPECT_TRUE(state.Saving());
  state.EndSaving();
  EXPECT_FALSE(state.Saving());
}

}  // namespace
}  // namespace qmtstart
