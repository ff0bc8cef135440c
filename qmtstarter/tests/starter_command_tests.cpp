// The SCADA command grammar: verbs, markers, fields with missing ";", and the
// release code boxes.
#include <gtest/gtest.h>

#include <vector>

#include "qmtstarter/StarterCommand.h"

namespace qmtstarter {
namespace {

TEST(StarterCommandTest, VerbsInAnyCaseAndTheRestAsCommandText) {
  struct Case {
    const char* line;
    Verb verb;
    const char* text;
  };
  const Case cases[] = {
      {"Open a;b", Verb::kOpen, "a;b"},       {"oPEN a b", Verb::kOpen, "a b"},
      {"CREATE x", Verb::kCreate, "x"},        {"delete y;z", Verb::kDelete, "y;z"},
      {"Opens a", Verb::kOther, "a"},          {"Open", Verb::kOpen, ""},
      {"", Verb::kOther, ""},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(SplitVerb(c.line, &text), c.verb) << c.line;
    EXPECT_EQ(text, c.text) << c.line;
  }
}

TEST(StarterCommandTest, MarkersAreTestedInTheirOrder) {
  struct Case {
    const char* field;
    Marker marker;
    const char* id;
  };
  const Case cases[] = {
      {"OBJ1#", Marker::kHash, "OBJ1"},    {"OB#J$1*", Marker::kHash, "OB"},  {"OBJ$1#", Marker::kHash, "OBJ$1"},
      {"OBJ1$x", Marker::kDollar, "OBJ1"}, {"OBJ1*", Marker::kStar, "OBJ1"},  {"OB*J1", Marker::kNone, "OB*J1"},
      {"OBJ1", Marker::kNone, "OBJ1"},     {"", Marker::kNone, ""},
  };
  for (const Case& c : cases) {
    std::string field = c.field;
    EXPECT_EQ(TakeMarker(&field), c.marker) << c.field;
    EXPECT_EQ(field, c.id) << c.field;
  }
}

TEST(StarterCommandTest, OpenFieldsWithAndWithoutTheOpcPath) {
  OpenCommand hash = ParseOpenQuietly("OBJ1#;HOST;user;de;3;11;VKx700;22;Station A;Bay 1");
  EXPECT_EQ(hash.objectId, "OBJ1");
  EXPECT_EQ(hash.marker, Marker::kHash);
  EXPECT_EQ(hash.serverHost, "HOST");
  EXPECT_EQ(hash.user, "user");
  EXPECT_EQ(hash.language, "de");
  EXPECT_EQ(hash.accessLevel, 3);
  EXPECT_EQ(hash.firstRelease, "11");
  EXPECT_EQ(hash.module, "VKx700");
  EXPECT_EQ(hash.secondRelease, "22");
  EXPECT_EQ(hash.externalPath, "Station A;Bay 1");
  EXPECT_EQ(hash.opcPath, "");
  OpenCommand star = ParseOpenQuietly("OBJ1*;HOST;user;en;1;5;VKx700;6;Ext Path;OPC/Path");
  EXPECT_EQ(star.marker, Marker::kStar);
  EXPECT_EQ(star.externalPath, "Ext Path");
  EXPECT_EQ(star.opcPath, "OPC/Path");
}

// A missing ";" is reported for each field it leaves empty; the text is
// kept for the fields after it, and the last field is the rest.
TEST(StarterCommandTest, MissingSeparatorsLeaveEmptyFieldsAndKeepTheText) {
  std::vector<int> missing;
  CreateCommand c = ParseCreate("ID1;VKx700;t3", [&](int n) { missing.push_back(n); });
  EXPECT_EQ(missing, (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(c.instanceId, "ID1");
  EXPECT_EQ(c.module, "VKx700");
  EXPECT_EQ(c.text3, "");
  EXPECT_EQ(c.instanceName, "t3");
  missing.clear();
  CreateCommand full = ParseCreate("ID1;VKx700;t3;t4;host;t6;Name; with ;", [&](int n) { missing.push_back(n); });
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(full.text4, "t4");
  EXPECT_EQ(full.serverHost, "host");
  EXPECT_EQ(full.text6, "t6");
  EXPECT_EQ(full.instanceName, "Name; with ;");
  missing.clear();
  DeleteCommand d = ParseDelete("ID1", [&](int n) { missing.push_back(n); });
  EXPECT_EQ(missing, (std::vector<int>{1, 2}));
  EXPECT_EQ(d.instanceId, "");
  EXPECT_EQ(d.serverHost, "ID1");
  DeleteCommand d2 = ParseDelete("ID1;VKx700;", {});
  EXPECT_EQ(d2.module, "VKx700");
  EXPECT_EQ(d2.serverHost, "");
}

TEST(StarterCommandTest, ReleaseCodeBoxes) {
  EXPECT_EQ(ReleaseCodeText(0), "");
  EXPECT_EQ(ReleaseCodeText(-1), "");
  EXPECT_EQ(ReleaseCodeText(-2), "DDE init failed (DDE server is not active in Trimora.) ");
  EXPECT_EQ(ReleaseCodeText(-4), "No DDE channel open (No DDE channel open)");
  EXPECT_EQ(ReleaseCodeText(5), "VB error codes (See in VB documentation)");
  EXPECT_EQ(ReleaseCodeText(-5), "VB error codes (See in VB documentation)");
}

}  // namespace
}  // namespace qmtstarter
