// The change tree of the sections with replaced values, the list of a
// section's replacements and the report file.
#include <gtest/gtest.h>

#include "synchronizer/ChangeTree.h"
#include "synchronizer/ReportFile.h"
#include "synchronizer/tests/module_fixture.h"

namespace synchronizer_test {
namespace {

using namespace synchronizer;

// Sections: 10 Top A with children 11 and 12; 20 Top B; 40 and 41 name each
// other as parent; parameters of section 99 have no section row.
class TreeTest : public ModuleTest {
 protected:
  // Parameter 121 has two definition rows and 201 is never replaced; section 99 of parameter 990
  // has no row.
  void SetUp() override {
    Write({MakeSection(10, -1, "Top A"), MakeSection(11, 10, "Child A1"), MakeSection(12, 10, "Child A2"),
           MakeSection(20, -1, "Top B"), MakeSection(40, 41, "Loop 40"), MakeSection(41, 40, "Loop 41")},
          {MakeParameter(100, 10, {{"INT", "0 - 1", "0", "In the top section"}}),
           MakeParameter(111, 11, {{"INT", "0 - 1", "0", "First of A1"}}),
           MakeParameter(112, 11, {{"INT", "0 - 1", "0", "Second of A1"}}),
           MakeParameter(121, 12, {{"INT", "0 - 1", "0", "Two rows, first"}, {"INT", "0 - 2", "0", "Two rows, second"}}),
           MakeParameter(201, 20, {{"INT", "0 - 1", "0", "Unchanged"}}),
           MakeParameter(400, 40, {{"INT", "0 - 1", "0", "In a loop"}}),
           MakeParameter(990, 99, {{"INT", "0 - 1", "0", "No section row"}})});
  }
  // newLine false adds a further group of a parameter already listed, so changedParameters names
  // each parameter once while records holds every group; the new value is always "0".
  void Replace(const std::string& parIdx, const std::string& group, const std::string& was, bool newLine = true) {
    if (newLine) lists_.changedParameters.push_back(parIdx);
    lists_.records.push_back({parIdx, group, was, "0"});
  }
  // One string per node, in node order, so a test compares the tree's shape and order at once.
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < tree_.nodes().size(); ++i)
      out.push_back(tree_.nodes()[i].key + " " + tree_.FullPath(static_cast<int>(i)) +
                    (tree_.nodes()[i].hasChildren ? "" : " (leaf)"));
    return out;
  }
  RunLists lists_;
  ChangeTree tree_;
};

// Replacements come out of order, yet 10 precedes its children 11 and 12; 11 appears once for two
// parameters, and 990 and the unchanged section 20 add no node.
TEST_F(TreeTest, SectionsAppearOnceUnderTheirParentsInSectionOrder) {
  Replace("990", "1", "5");
  Replace("121", "1", "5");
  Replace("111", "2", "7");
  Replace("112", "1", "9");
  Replace("100", "3", "8");
  tree_.Build(db_, lists_.changedParameters);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"ROOT ROOT", "NODE:10 ROOT\\Top A", "NODE:11 ROOT\\Top A\\Child A1 (leaf)",
                                               "NODE:12 ROOT\\Top A\\Child A2 (leaf)"}));
}

// Sections 40 and 41 name each other as parent, yet the tree ends after 41 and 40.
TEST_F(TreeTest, NoChangesGiveTheRootAloneAndALoopOfSectionsEnds) {
  tree_.Build(db_, {});
  EXPECT_EQ(Paths(), std::vector<std::string>{"ROOT ROOT (leaf)"});
  Replace("400", "1", "3");
  tree_.Build(db_, lists_.changedParameters);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"ROOT ROOT", "NODE:41 ROOT\\Loop 41", "NODE:40 ROOT\\Loop 41\\Loop 40 (leaf)"}));
  // The section comes first, then its parents: 11 gives Child A1, then 10; an id without a section
  // row, or -1, gives nothing.
  auto path = AddSelectPath(db_, "11");
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].text, "Child A1");
  EXPECT_EQ(path[1].id, "10");
  EXPECT_TRUE(AddSelectPath(db_, "99").empty());
  EXPECT_TRUE(AddSelectPath(db_, "-1").empty());
}

// Parameter 111 is listed once per replaced group, 1 and 3; ROOT and an empty RunLists give no
// rows.
TEST_F(TreeTest, ASectionListsEachReplacementOfItsParametersOnce) {
  Replace("111", "1", "5");
  Replace("111", "3", "6", false);
  Replace("121", "2", "7");
  Replace("100", "4", "8");
  auto rows = SectionReplacements(db_, "NODE:11", lists_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].parameterName, "First of A1");
  EXPECT_EQ(rows[0].settingGroup, "1");
  EXPECT_EQ(rows[1].settingGroup, "3");
  EXPECT_EQ(rows[1].replaced, "6");
  // A parameter with two definition rows is listed once, by its first name.
  rows = SectionReplacements(db_, "NODE:12", lists_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].parameterName, "Two rows, first");
  // The top section lists its own parameter.
  EXPECT_EQ(SectionReplacements(db_, "NODE:10", lists_).size(), 1u);
  EXPECT_TRUE(SectionReplacements(db_, "ROOT", lists_).empty());
  EXPECT_TRUE(SectionReplacements(db_, "NODE:11", RunLists{}).empty());
}

// Columns are 20, 20 and 30 characters, as the header offsets 20, 40 and 70 show. A 20-character
// name or 30-character value leaves no room for its blank and is cut to 16 or 26 characters plus
// "...", such as "Twenty character...".
TEST(ReportRowTest, CutsLongNamesAndReplacedValuesButNeverTheNewValue) {
  const std::string name19 = "Nineteen characters";
  const std::string name20 = "Twenty characters!!!";
  const std::string value29(29, 'v'), value30 = std::string(26, 'w') + "wxyz";
  const std::string longNew(50, 'n');
  EXPECT_EQ(ReportRow({name19, "1", "5", "2"}), "\t" + name19 + " " + "1" + std::string(19, ' ') + "5" +
                                                    std::string(29, ' ') + "2");
  EXPECT_EQ(ReportRow({name20, "2", value29, longNew}),
            "\tTwenty character... 2" + std::string(19, ' ') + value29 + " " + longNew);
  EXPECT_EQ(ReportRow({"x", "3", value30, ""}),
            "\tx" + std::string(19, ' ') + "3" + std::string(19, ' ') + std::string(26, 'w') + "... ");
  const std::string header = kReportHeader;
  EXPECT_EQ(header.find("SETTING GROUP NO"), 20u);
  EXPECT_EQ(header.find("REPLACED VALUE"), 40u);
  EXPECT_EQ(header.find("NEW VALUE"), 70u);
}

// Hour 22 gives 10 PM, hour 0 gives 12 AM and hour 12 gives 12 PM; exact midnight drops the time.
TEST(ReportRowTest, GeneralDateOfTheEnglishLocale) {
  SYSTEMTIME t{};
  t.wYear = 2026, t.wMonth = 3, t.wDay = 7, t.wHour = 22, t.wMinute = 5, t.wSecond = 9;
  EXPECT_EQ(GeneralDateText(t), "3/7/2026 10:05:09 PM");
  t.wHour = 0, t.wMinute = 30;
  EXPECT_EQ(GeneralDateText(t), "3/7/2026 12:30:09 AM");
  t.wHour = 12;
  EXPECT_EQ(GeneralDateText(t), "3/7/2026 12:30:09 PM");
  t.wHour = 0, t.wMinute = 0, t.wSecond = 0;
  EXPECT_EQ(GeneralDateText(t), "3/7/2026");
}

// Only sections without child nodes are written, so Top A's own replacement of 100 does not
// appear; an unbuilt tree gives the first line alone.
TEST_F(TreeTest, TheReportWritesSectionsWithoutChildNodesWithTheirRows) {
  SYSTEMTIME t{};
  t.wYear = 2026, t.wMonth = 1, t.wDay = 2, t.wHour = 3, t.wMinute = 4, t.wSecond = 5;
  const std::string line1 = "File generated 1/2/2026 3:04:05 AM\tQMT Instance is : T1\r\n";
  const std::string header = std::string("\t") + kReportHeader + "\r\n";
  // A run that built no tree, and one without replacements.
  EXPECT_EQ(ReportText(t, "T1", tree_, db_, lists_), line1);
  tree_.Build(db_, {});
  EXPECT_EQ(ReportText(t, "T1", tree_, db_, lists_), line1 + "\r\nROOT\r\n" + header);

  Replace("111", "1", "5");
  Replace("100", "4", "8");
  tree_.Build(db_, lists_.changedParameters);
  EXPECT_EQ(ReportText(t, "T1", tree_, db_, lists_),
            line1 + "\r\nROOT\\Top A\\Child A1\r\n" + header + ReportRow({"First of A1", "1", "5", "0"}) + "\r\n");
}

}  // namespace
}  // namespace synchronizer_test
