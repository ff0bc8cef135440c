// The settings model's reading of the module's definitions and of the
// hand-over file QMTparam.ini.
#include "hexmire_test_support.h"

namespace hexmire::testing {
namespace {

// Paths the settings model reads; Put and PutHandOver write the files they name.
constexpr const char* kDefs = "C:\\Hexmire\\Mod.ini";
constexpr const char* kHandOver = "C:\\Hexmire\\QMTparam.ini";

// Each test writes its own definitions through Defs before reading a hand-over, since handed keys
// are looked up among the defined parameters.
class HandOverTest : public HexmireTest {
 protected:
  // Replaces the definitions and loads them anew, failing the test unless at least one parameter
  // was read; a reload also clears values from earlier readings.
  void Defs(const std::string& text) {
    Put("Mod.ini", text);
    ASSERT_GT(set_.LoadParameterDefs(kDefs), 0);
  }
  // headerOnly 1 reads the header fields alone and leaves the parameters' values untouched.
  int Read(const HandOver& h, int headerOnly = 0) {
    PutHandOver(h);
    return set_.ReadParamFile(kHandOver, headerOnly);
  }
  // -999 for an unknown key, a value no row expects.
  double Number(const char* key) {
    const CParameter* p = set_.FindParameter(key);
    return p ? p->m_number : -999;
  }
};

TEST_F(HandOverTest, GroupValuesFollowTheCurrentSettingGroup) {
  struct Row {
    int group;
    double fresh;       // only "2.5 TAB 3.0" was ever handed over
    double afterEarlier;  // an earlier reading stored 1, 2, 7
  };
  const Row rows[] = {{0, 2.5, 2.5}, {1, 3.0, 3.0}, {2, 0, 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    Defs("[200]\r\nZ1X=Reach\r\n");
    set_.m_currentGroup = row.group;
    HandOver h;
    h.StandardHeader("Mod", 4, 0).Value("200", "Z1X", HandOver::Full("Reach", {"2.5", "3.0"}));
    ASSERT_EQ(Read(h), 1);
    EXPECT_DOUBLE_EQ(Number("Z1X"), row.fresh);

    Defs("[200]\r\nZ1X=Reach\r\n");
    HandOver earlier;
    earlier.StandardHeader("Mod", 4, 0).Value("200", "Z1X", HandOver::Full("Reach", {"1", "2", "7"}));
    ASSERT_EQ(Read(earlier), 1);
    // After the earlier reading stored 1, 2, 7, the two-value hand-over replaces slots 0 and 1
    // only; slot 2 keeps 7.
    ASSERT_EQ(Read(h), 1);
    EXPECT_DOUBLE_EQ(Number("Z1X"), row.afterEarlier);
  }
}

// A definition with a value after the tab, as "Factor\t12.5", fixes the number: the hand-over
// changes neither it nor its description, and leaves no group values behind.
TEST_F(HandOverTest, FixedValueWinsOverTheHandOver) {
  Defs("[200]\r\nK=Factor\t12.5\r\nX=Reach\r\n");
  HandOver h;
  h.StandardHeader("Mod", 2, 1)
      .Value("200", "K", HandOver::Full("Factor", {"99", "98"}))
      .Value("200", "X", HandOver::Full("Reach", {"4", "5"}));
  set_.m_currentGroup = 1;
  ASSERT_EQ(Read(h), 1);
  EXPECT_DOUBLE_EQ(Number("K"), 12.5);
  EXPECT_EQ(set_.FindParameter("K")->m_groupValues[1], "");  // the hand-over's groups are not kept
  EXPECT_EQ(FirstDescription(*set_.FindParameter("K")), "Factor");
  // X is not fixed: group 1 of "4", "5" gives 5.
  EXPECT_DOUBLE_EQ(Number("X"), 5);
}

TEST_F(HandOverTest, UnknownKeyIsReportedAndReadingGoesOn) {
  Defs("[200]\r\nA=First\r\nB=Second\r\n");
  HandOver h;
  h.StandardHeader("Mod", 1, 0)
      .Value("200", "A", HandOver::Full("First", {"1"}))
      .Value("200", "Zzz", HandOver::Full("Unknown", {"5"}))
      .Value("300", "B", HandOver::Full("Second", {"2"}));  // sections are not compared
  // One message box is expected for the unknown key; reading still returns 1 and goes on to B.
  ExpectBoxes(1);
  ASSERT_EQ(Read(h), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Non-requested parameter found: Zzz"}));
  EXPECT_DOUBLE_EQ(Number("A"), 1);
  EXPECT_DOUBLE_EQ(Number("B"), 2);
}

TEST_F(HandOverTest, EmptyValueStopsWithItsDescription) {
  Defs("[200]\r\nA=First\r\nB=Second\r\nC=Third\r\n");
  HandOver first;
  first.StandardHeader("Mod", 1, 0)
      .Value("200", "A", HandOver::Full("Reach A", {"1"}))
      .Value("200", "B", HandOver::Full("Reach B", {"2"}))
      .Value("200", "C", HandOver::Full("Reach C", {"3"}));
  ASSERT_EQ(Read(first), 1);

  HandOver second;
  second.StandardHeader("Mod", 1, 0)
      .Value("200", "A", HandOver::Full("Reach A", {"10"}))
      .Value("200", "B", "")
      .Value("200", "C", HandOver::Full("Reach C", {"30"}));
  ExpectBoxes(1);
  // The empty value ends the reading with 0 and one box; what was read before it stays.
  EXPECT_EQ(Read(second), 0);
  // The box names the parameter by the text the earlier reading stored.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Parameter: Reach B"}));
  EXPECT_DOUBLE_EQ(Number("A"), 10);  // read before the empty value
  EXPECT_DOUBLE_EQ(Number("C"), 3);   // never reached
}

TEST_F(HandOverTest, LaterDeclarationOfAKeyGetsTheValue) {
  Defs("[200]\r\nK=In 200\r\n[300]\r\nK=In 300\r\n");
  // The same key in two sections gives two parameters; FindParameter finds the later one, which
  // alone takes the value, while the first keeps 0.
  ASSERT_EQ(set_.m_params.GetSize(), 2);
  HandOver h;
  h.StandardHeader("Mod", 1, 0).Value("200", "K", HandOver::Full("K", {"4"}));
  ASSERT_EQ(Read(h), 1);
  EXPECT_EQ(set_.FindParameter("K")->m_section, "300");
  EXPECT_DOUBLE_EQ(set_.FindParameter("K")->m_number, 4);
  EXPECT_DOUBLE_EQ(set_.m_params.GetAt(0)->m_number, 0);
}

TEST_F(HandOverTest, UpdateFormChangesOnlyTheGroupsItCarries) {
  Defs("[200]\r\nX=Reach\r\nR=Resistance\r\n");
  HandOver full;
  full.StandardHeader("Mod", 4, 1)
      .Value("200", "X", HandOver::Full("Reach X", {"1", "2", "3", "4"}))
      .Value("200", "R", HandOver::Full("Reach R", {"11", "12", "13", "14"}));
  set_.m_currentGroup = 1;
  ASSERT_EQ(Read(full), 1);
  HandOver update;
  // An update carries group values only; an empty field leaves that slot as it was, so only group
  // 1 of X changes, from 2 to 5.
  update.StandardHeader("Mod", 4, 1).Value("200", "X", HandOver::Update({"", "5", "", ""}));
  ASSERT_EQ(Read(update), 1);
  const CParameter* x = set_.FindParameter("X");
  EXPECT_EQ((std::vector<std::string>{x->m_groupValues[0], x->m_groupValues[1], x->m_groupValues[2],
                                      x->m_groupValues[3]}),
            (std::vector<std::string>{"1", "5", "3", "4"}));
  EXPECT_DOUBLE_EQ(x->m_number, 5);
  EXPECT_DOUBLE_EQ(Number("R"), 12);  // not in the update: keeps its values
  // Empty first and second fields keep the texts; the sixth is taken as it is.
  EXPECT_EQ(FirstDescription(*x), "Reach X");
  EXPECT_EQ(SecondDescription(*x), "Ohm");
  EXPECT_EQ(ThirdDescription(*x), "");
  EXPECT_EQ(ThirdDescription(*set_.FindParameter("R")), "RE");
}

// StandardHeader("Mod", 3, 2) sets three sets and hand-over group 2; the other fields checked are
// what StandardHeader writes.
TEST_F(HandOverTest, HeaderOnlyReadsTheHeader) {
  Defs("[200]\r\nX=Reach\r\n");
  HandOver h;
  h.StandardHeader("Mod", 3, 2).Value("200", "X", HandOver::Full("Reach", {"1", "2", "3"}));
  ASSERT_EQ(Read(h, 1), 1);
  EXPECT_EQ(set_.m_handoverGroup, 2);
  EXPECT_EQ(set_.m_numberOfSets, 3);
  EXPECT_EQ(set_.m_accessLevel, 3);
  EXPECT_EQ(set_.m_language, "en");
  EXPECT_EQ(set_.m_module, "Mod");
  EXPECT_EQ(set_.m_instanceName, "Line 1");
  EXPECT_EQ(set_.m_instanceId, "T0001");
  EXPECT_EQ(set_.FindParameter("X")->m_groupValues[0], "");
  // A missing file gives 0 even for a header-only reading.
  EXPECT_EQ(set_.ReadParamFile("C:\\Hexmire\\missing.ini", 1), 0);
}

// Twenty handed sets are held to sixteen groups, the last slot, 15, taking the sixteenth value.
TEST_F(HandOverTest, MoreThanSixteenSetsKeepSixteenGroups) {
  Defs("[200]\r\nX=Reach\r\n");
  std::vector<std::string> values;
  for (int i = 1; i <= 20; ++i) values.push_back(std::to_string(i));
  HandOver h;
  h.StandardHeader("Mod", 20, 0).Value("200", "X", HandOver::Full("Reach", values));
  ASSERT_EQ(Read(h), 1);
  EXPECT_EQ(set_.m_numberOfSets, 16);
  EXPECT_EQ(set_.FindParameter("X")->m_groupValues[15], "16");
  // A current group outside the slots has no value (and reads no memory beyond them).
  set_.m_currentGroup = 20;
  ASSERT_EQ(Read(h), 1);
  EXPECT_DOUBLE_EQ(Number("X"), 0);
}

TEST_F(HandOverTest, DefinitionSectionEndsAtItsFirstEmptyValue) {
  // Loading stops at "C=", so only A and B are defined and D, though written later, is unknown to
  // the reading.
  Defs("[200]\r\nA=First\r\nB=Second\r\nC=\r\nD=Fourth\r\n");
  EXPECT_EQ(set_.m_params.GetSize(), 2);
  HandOver h;
  h.StandardHeader("Mod", 1, 0).Value("200", "D", HandOver::Full("D", {"4"}));
  ExpectBoxes(1);
  ASSERT_EQ(Read(h), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Non-requested parameter found: D"}));
  // A missing definitions file gives 0.
  EXPECT_EQ(set_.LoadParameterDefs("C:\\Hexmire\\none.ini"), 0);
}

}  // namespace
}  // namespace hexmire::testing
