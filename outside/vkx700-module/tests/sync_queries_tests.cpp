// The questions the instance synchronizer asks the module database, run
// through the SQL layer against the sample module VKx700 with the values as
// bound parameters.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/fs/files.h"
#include "platform/sql/database.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace tqv::module {
namespace {

using sql::Database;
using sql::Recordset;

// Uses the module as installed next to the build output, resolving the ".." with lexically_normal.
std::string ModuleFile(const char* name) {
  return (tqv::testing::BuildBin() / ".." / "share" / "Modules" / "VKx700" / name).lexically_normal().string();
}

class SyncQueriesTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture, so every test opens the database read-only afresh.
  void SetUp() override { db_ = Database::Open(ModuleFile("VKx700.prd"), Database::Access::ReadOnly); }
  // The index is bound as a parameter and never spliced into the SQL text.
  Recordset Qrb(const std::string& idx) { return db_.OpenRecordset("SELECT * FROM [QRB(T)] WHERE ParIdx = ?", {idx}); }
  Database db_;
};

// The bounds rule of the value check: two numbers joined by the first "-" at
// or after the second character, or one number for both.
std::pair<double, double> Bounds(const std::string& range) {
  // The search starts at index 1 so a leading minus is not taken as the separator. "-5 - 5" gives
  // (-5, 5), "0.01 - 100" gives (0.01, 100), and "16" gives (16, 16).
  auto dash = range.find('-', 1);
  if (dash == std::string::npos) {
    double v = text::AtoF(range);
    return {v, v};
  }
  return {text::AtoF(range.substr(0, dash)), text::AtoF(range.substr(dash + 1))};
}

TEST_F(SyncQueriesTest, EveryValueLineHasItsRowsAndValidDefaults) {
  std::string dat, opt;
  ASSERT_TRUE(fs::ReadFileBytes(ModuleFile("VKx700.dat"), dat));
  ASSERT_TRUE(fs::ReadFileBytes(ModuleFile("VKx700.opt"), opt));
  std::set<std::string> optionIds;
  // Only flag lines contain a tab; the heading and the ';' comment line have none.
  for (auto& l : text::SplitLines(opt))
    if (l.find('\t') != std::string::npos) optionIds.insert(l.substr(0, l.find('\t')));
  auto lines = text::SplitLines(dat);
  ASSERT_GT(lines.size(), 400u);
  int checked = 0;
  // Starts at 1 to skip the heading line.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::string idx = lines[i].substr(0, lines[i].find('\t'));
    auto tabs = std::count(lines[i].begin(), lines[i].end(), '\t');
    EXPECT_EQ(tabs, 4) << lines[i];
    std::string value = lines[i].substr(lines[i].rfind('\t') + 1);
    Recordset q = Qrb(idx);
    ASSERT_FALSE(q.Eof()) << idx;
    EXPECT_TRUE(optionIds.count(q.Fields("FlagID").AsText())) << idx << " flag " << q.Fields("FlagID").AsText();
    Recordset dir = db_.OpenRecordset("SELECT Dir FROM [QRB(T)] WHERE ParIdx = ?", {idx});
    // Parameters whose direction has no 'W' are counted neither as checked nor as failed.
    if (dir.Fields("Dir").AsText().find('W') == std::string::npos) continue;
    Recordset a = db_.OpenRecordset("SELECT * FROM [Attribute(T)] WHERE ParIdx = ?", {idx});
    ASSERT_FALSE(a.Eof()) << idx;
    // The count is taken after MoveLast, and the cursor is then returned to the first row for the
    // loop.
    a.MoveLast();
    long count = a.RecordCount();
    a.MoveFirst();
    double lo = 0, hi = 0;
    for (long r = 0; r < count; ++r, a.MoveNext()) {
      auto [l, h] = Bounds(a.Fields("Range").AsText());
      // Row 0 seeds the bounds, and later rows widen them: 22102's rows "0.05 - 500" and "0.01 -
      // 100" give 0.01 to 500.
      if (r == 0 || l < lo) lo = l;
      if (r == 0 || h > hi) hi = h;
    }
    a.MoveFirst();
    std::string type = a.Fields("Type").AsText();
    EXPECT_EQ(a.Fields("Default").AsText(), value) << idx;
    if (type == "STR") {
      // For STR, the range bounds the length of the text, not its value.
      EXPECT_LE(double(value.size()), hi) << idx;
      EXPECT_GE(double(value.size()), lo) << idx;
    } else if (type == "INT" || type == "RE") {
      ASSERT_FALSE(value.empty()) << idx;
      EXPECT_GE(text::AtoF(value), lo) << idx;
      EXPECT_LE(text::AtoF(value), hi) << idx;
    }
    ++checked;
  }
  // Guards against read-only skips or empty lines hiding nearly every check.
  EXPECT_GT(checked, 350);
}

TEST_F(SyncQueriesTest, ValueCheckQueriesGiveTheExpectedRows) {
  Recordset dir = db_.OpenRecordset("SELECT Dir FROM [QRB(T)] WHERE ParIdx = ?", {std::string("11101")});
  EXPECT_EQ(dir.Fields("Dir").AsText(), "R");
  Recordset a = db_.OpenRecordset("SELECT * FROM [Attribute(T)] WHERE ParIdx = ?", {std::string("22102")});
  a.MoveLast();
  // The count is read while on the last row, whose range is the narrower second definition. The
  // first row then holds the wider range and the default.
  EXPECT_EQ(a.RecordCount(), 2);
  EXPECT_EQ(a.Fields("Range").AsText(), "0.01 - 100");
  a.MoveFirst();
  EXPECT_EQ(a.Fields("ParIdx").AsText(), "22102");
  EXPECT_EQ(a.Fields("Type").AsText(), "RE");
  EXPECT_EQ(a.Fields("Range").AsText(), "0.05 - 500");
  EXPECT_EQ(a.Fields("Default").AsText(), "16.00");
  Recordset ro = db_.OpenRecordset("SELECT * FROM [Attribute(T)] WHERE ParIdx = ?", {std::string("1104")});
  // A parameter without a default gives a Null field rather than an empty text.
  EXPECT_TRUE(ro.Fields("Default").IsNull());  // no default: Null
}

TEST_F(SyncQueriesTest, ChangeTreeQueries) {
  // The changed parameters by section, then each section's path upward.
  std::vector<std::string> changed = {"31102", "22102", "1201"};
  std::string sql = "SELECT DISTINCT ParIdx, SectionID From [QRB(T)] WHERE ";
  std::vector<sql::Param> params;
  // One "ParIdx=?" placeholder per changed index, joined by OR, with each value bound in the same
  // order.
  for (std::size_t i = 0; i < changed.size(); ++i) {
    sql += (i ? " OR " : "") + std::string("ParIdx=?");
    params.push_back(changed[i]);
  }
  sql += " ORDER BY SectionID;";
  Recordset rs = db_.OpenRecordset(sql, params);
  std::vector<std::string> sections;
  for (; !rs.Eof(); rs.MoveNext()) sections.push_back(rs.Fields("SectionID").AsText());
  EXPECT_EQ(sections, (std::vector<std::string>{"120", "221", "311"}));

  std::vector<std::string> path;
  std::string id = "221";
  // Walks Parent_Select_ID upward until "-1". The Eof break ends the walk when a parent id has no
  // row.
  while (id != "-1") {
    Recordset s = db_.OpenRecordset("SELECT * FROM [SELECT(T)] WHERE Select_ID = ?", {id});
    if (s.Eof()) break;
    path.push_back(s.Fields("Select_ID").AsText() + ":" + s.Fields("Select").AsText());
    id = s.Fields("Parent_Select_ID").AsText();
  }
  EXPECT_EQ(path, (std::vector<std::string>{"221:Zone 1", "220:Zones", "200:Distance protection"}));

  Recordset j = db_.OpenRecordset(
      "SELECT [QRB(T)].SectionID, [Attribute(T)].ParameterName, [Attribute(T)].Description, [Attribute(T)].ParIdx "
      "FROM [QRB(T)] INNER JOIN [Attribute(T)] ON [QRB(T)].ParIdx = [Attribute(T)].ParIdx "
      "WHERE ((([QRB(T)].SectionID)=?));",
      {std::string("110")});
  // Section 110 joins to eight attribute rows, and the first row is parameter 1101.
  EXPECT_EQ(j.RecordCount(), 8);
  EXPECT_EQ(j.Fields("ParameterName").AsText(), "Terminal name");
  EXPECT_EQ(j.Fields("ParIdx").AsText(), "1101");
}

TEST_F(SyncQueriesTest, AnIndexHoldingSqlIsOnlyAValue) {
  // Each string is bound as a single value, so none matches a row. The final count shows the table
  // still exists after the "DROP TABLE" string.
  for (const char* idx : {"22102 OR 1=1", "0 OR ParIdx > 0", "22102; DROP TABLE [QRB(T)]", "22102'--"}) {
    EXPECT_TRUE(Qrb(idx).Eof()) << idx;
    EXPECT_TRUE(db_.OpenRecordset("SELECT * FROM [Attribute(T)] WHERE ParIdx = ?", {std::string(idx)}).Eof()) << idx;
    EXPECT_TRUE(db_.OpenRecordset("SELECT * FROM [SELECT(T)] WHERE Select_ID = ?", {std::string(idx)}).Eof()) << idx;
  }
  EXPECT_GT(db_.OpenRecordset("SELECT * FROM [QRB(T)]").RecordCount(), 400);
}

}  // namespace
}  // namespace tqv::module
