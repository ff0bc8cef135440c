// Slave types: event definitions parsed, types loaded from the pointer file
// and matched to events and points.
#include <string>

#include <gtest/gtest.h>

#include "platform/profile/profile.h"
#include "platform/testing/fresh_machine.h"
#include "qrbbus/app/slave_type.h"

namespace qrbbus {
namespace {

// A definition is the event, with "*" for any channel giving -1, then its assignments after
// commas. "=?" gives up 1, and a number gives that value with up 0.
TEST(SlaveTypes, EventDefinitionsParse) {
  auto d = ParseEventDefinition("*E5,*S3=?,1S4=7");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->channel, -1);
  EXPECT_EQ(d->letter, 'E');
  EXPECT_EQ(d->number, 5);
  ASSERT_EQ(d->count, 2);
  EXPECT_EQ(d->assignments[0].channel, -1);
  EXPECT_EQ(d->assignments[0].category, 'S');
  EXPECT_EQ(d->assignments[0].dataNumber, 3);
  EXPECT_EQ(d->assignments[0].up, 1);
  EXPECT_EQ(d->assignments[1].channel, 1);
  EXPECT_EQ(d->assignments[1].dataNumber, 4);
  EXPECT_EQ(d->assignments[1].up, 0);
  EXPECT_EQ(d->assignments[1].value, 7);

  // A null result counts as 0 in the loop below. A missing assignment, a trailing comma, or a
  // missing channel, letter, number or value makes the definition invalid. A sixth assignment, or
  // one of an unknown category, only ends it.
  struct Case {
    const char* text;
    int count;  // 0: invalid
  } cases[] = {
      {"2Q17,2V1=0", 1},
      {"0E50,0I1=1,0M2=2,0O3=3,0S4=4,0V5=5,0S6=6", 5},  // at most five
      {"0E50,0I1=1,0X2=2,0S3=3", 1},                    // parsing stops at the first that does not fit
      {"0E50", 0},
      {"0E50,", 0},
      {"E50,0S1=1", 0},
      {"*X5,0S1=1", 0},
      {"*E,0S1=1", 0},
      {"0E50,0S1=", 0},
      {"0E50,0S=1", 0},
  };
  for (const auto& c : cases) {
    auto def = ParseEventDefinition(c.text);
    EXPECT_EQ(def ? def->count : 0, c.count) << c.text;
  }
}

// Event2 is "bad" and is left out, so three declared events give two. The section is found
// whatever the case of the name, the type keeps the spelling it was asked with, and a second Find
// returns the same type. A count of 0 still gives a type; -1 gives none.
TEST(SlaveTypes, LoadedFromThePointerFileOnceAndMatched) {
  tqv::testing::FreshMachine machine;
  const char* file = "C:\\WINDOWS\\QRBBUS.ini";
  WritePrivateProfileStringA("Slave VKX720", "Events", "3", file);
  WritePrivateProfileStringA("Slave VKX720", "Event1", "*E5,*S3=?,1S4=7", file);
  WritePrivateProfileStringA("Slave VKX720", "Event2", "bad", file);
  WritePrivateProfileStringA("Slave VKX720", "Event3", "2Q17,2V1=0", file);
  WritePrivateProfileStringA("Slave Empty", "Events", "0", file);
  WritePrivateProfileStringA("Slave Broken", "Events", "-1", file);

  SlaveTypes types;
  SlaveType* t = types.Find("vkx720", file);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "vkx720");
  EXPECT_EQ(t->events.size(), 2u);
  EXPECT_EQ(types.Find("VKX720", file), t);
  EXPECT_TRUE(types.Find("Empty", file));
  EXPECT_FALSE(types.Find("Broken", file));
  EXPECT_FALSE(types.Find("Unknown", file));

  // The event's -1 channel matches channel 7, while 2Q17 matches channel 2 only.
  EXPECT_TRUE(SlaveTypes::Match(*t, 7, 'E', 5));
  EXPECT_FALSE(SlaveTypes::Match(*t, 7, 'Q', 5));
  EXPECT_TRUE(SlaveTypes::Match(*t, 2, 'Q', 17));
  EXPECT_FALSE(SlaveTypes::Match(*t, 3, 'Q', 17));
  // A point set by an assignment is related: *S3 on any channel, 1S4 on channel 1 only, and 2V1
  // from Event3.
  EXPECT_TRUE(SlaveTypes::IsEventRelated(*t, 9, 'S', 3));  // any channel
  EXPECT_TRUE(SlaveTypes::IsEventRelated(*t, 1, 'S', 4));
  EXPECT_FALSE(SlaveTypes::IsEventRelated(*t, 2, 'S', 4));
  EXPECT_TRUE(SlaveTypes::IsEventRelated(*t, 2, 'V', 1));
}

}  // namespace
}  // namespace qrbbus
