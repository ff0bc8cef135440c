// Writing and reading module database files, and the consistency check.
#include <gtest/gtest.h>

#include <filesystem>

#include "outside/paramdb/prd_file.h"
#include "platform/machine/machine.h"
#include "platform/sql/database.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::prd {
namespace {

// Builds the smallest model that Validate accepts. Element 2 is a leaf below group 1 and is shown
// under flag 10; virtual flag 20 depends on flag 10. Parameter 5 is an OFFON switch, and parameter
// 6 has two rows chosen by the value of 5. There are ten codes, as required.
Model Small() {
  Model m;
  m.terminal = {{kPrdTerminalType, "T"}, {kPrdVersion, "1.0"}, {kPrdSettingGroups, "2"}, {kPrdLanguage, "en"}};
  m.languages = {{"en", "English"}};
  m.optionFlags = {{1, "BASIC", "", "BASIC", "1"}, {10, "OPT", "O10", "X", "0"}};
  m.virtualFlags = {{20, "V", "10"}};
  m.switchGroups = {{"OFFON", {{"0", "Off"}, {"1", "On"}}}};
  m.saveTypes = {{"E", "WSE", "1"}};
  for (int i = 0; i < 10; ++i) m.codes.push_back({"C", "A" + std::to_string(i)});
  // The leaf name holds a non-ASCII character. ReadPrd must return the same bytes, while the
  // recordset check below expects a different byte form.
  m.elements = {{1, "Group", -1, 0, "A", "FB", ""}, {2, "Leaf \xc3\xa4", 1, 1, "A", "", "10"}};
  Parameter p;
  p.parIdx = 5;
  p.element = 2;
  p.rows = {{"", "", "Mode", "", "", "INT", "0 - 1", "1", "OFFON", "", "0"}};
  m.parameters.push_back(p);
  p.parIdx = 6;
  p.rows = {{"5 = 1", "", "Level", "", "A", "RE", "0 - 10", "0.1", "", "", ""},
            {"5 = 0", "", "Level", "", "A", "RE", "5 - 20", "0.1", "", "", "7"}};
  m.parameters.push_back(p);
  return m;
}

class PrdFileTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { machine::EnsureLayout(); }
};

TEST_F(PrdFileTest, RoundTripAndTablesOthersRead) {
  Model m = Small();
  ASSERT_TRUE(Validate(m).empty());
  WritePrd(m, "C:\\Temp\\small.prd");
  Model r = ReadPrd("C:\\Temp\\small.prd");
  EXPECT_EQ(r.terminal, m.terminal);
  ASSERT_EQ(r.elements.size(), 2u);
  EXPECT_EQ(r.elements[1].name, "Leaf \xc3\xa4");
  ASSERT_EQ(r.parameters.size(), 2u);
  ASSERT_EQ(r.parameters[1].rows.size(), 2u);
  EXPECT_EQ(r.parameters[1].rows[1].range, "5 - 20");
  ASSERT_EQ(r.switchGroups.size(), 1u);
  EXPECT_EQ(r.switchGroups[0].first, "OFFON");
  EXPECT_EQ(r.switchGroups[0].second[1].text, "On");
  EXPECT_EQ(r.switchGroups[0].second.size(), 2u);
  EXPECT_EQ(r.codes.size(), 10u);
  // The tables other programs read with SQL, with an empty default as Null.
  auto db = sql::Database::Open("C:\\Temp\\small.prd", sql::Database::Access::ReadOnly);
  auto rs = db.OpenRecordset("SELECT * FROM [Attribute(T)] WHERE ParIdx = ?", {std::string("6")});
  ASSERT_EQ(rs.RecordCount(), 2);
  // An empty default is stored as Null rather than as an empty text.
  EXPECT_TRUE(rs.Fields("Default").IsNull());
  EXPECT_EQ(rs.Fields("Type").AsText(), "RE");
  rs = db.OpenRecordset("SELECT * FROM [SELECT(T)] WHERE Select_ID = ?", {std::string("2")});
  EXPECT_EQ(rs.Fields("Select").AsText(), "Leaf \xe4");
  EXPECT_EQ(rs.Fields("Parent_Select_ID").AsText(), "1");
  // Nothing is left beside the file.
  int files = 0;
  // Exactly one regular file remains, so the file built beside the target was renamed over it and
  // nothing else was left behind.
  for (auto& e : std::filesystem::directory_iterator(machine_.driveC() / "Temp")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Reading back one parameter after dropping one shows that the rewrite does not keep the earlier
// rows.
TEST_F(PrdFileTest, RewriteReplacesTheWholeFile) {
  Model m = Small();
  WritePrd(m, "C:\\Temp\\small.prd");
  m.parameters.pop_back();
  WritePrd(m, "C:\\Temp\\small.prd");
  EXPECT_EQ(ReadPrd("C:\\Temp\\small.prd").parameters.size(), 1u);
}

TEST(PrdValidate, FindsInconsistencies) {
  struct Case {
    const char* what;
    void (*spoil)(Model&);
  } cases[] = {
      {"twice", [](Model& m) { m.elements.push_back(m.elements[0]); }},
      {"parent", [](Model& m) { m.elements[1].parent = 77; }},
      {"not a leaf", [](Model& m) { m.parameters[0].element = 1; }},
      {"names no parameter", [](Model& m) { m.parameters[1].rows[0].condition = "99 = 1"; }},
      {"switch group", [](Model& m) { m.parameters[0].rows[0].switchGroup = "NONE"; }},
      {"unknown flag", [](Model& m) { m.parameters[0].flagId = "42"; }},
      {"handshake codes", [](Model& m) { m.codes.pop_back(); }},
      {"defined before", [](Model& m) { m.virtualFlags[0].condition = "30"; }},
      {"setting groups", [](Model& m) { m.terminal[kPrdSettingGroups] = "5"; }},
  };
  // Each case spoils a fresh valid model in one way. Only the first fault is checked, and it must
  // contain the phrase given in the case.
  for (auto& c : cases) {
    Model m = Small();
    c.spoil(m);
    auto faults = Validate(m);
    ASSERT_FALSE(faults.empty()) << c.what;
    EXPECT_NE(faults.front().find(c.what), std::string::npos) << faults.front();
  }
}

}  // namespace
}  // namespace tqv::prd
