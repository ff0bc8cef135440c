// The zone configuration: zone and group records, zone activity, group
// visibility and the limits of the tables.
#include "hexmire/Zone.h"

#include "hexmire_test_support.h"
#include "platform/ui/controls.h"

namespace hexmire::testing {
namespace {

constexpr const char* kZones = "C:\\Hexmire\\Hexmirezones.ini";

// Parameters with fixed values: Op 1, Off 0, X 8, R 6, masks.
constexpr const char* kDefinitions =
    "[P]\r\nOp=Operation\t1\r\nOff=Off\t0\r\nTwo=Two\t2\r\nX=X\t8\r\nR=R\t6\r\n"
    "Mask2=Mask\t4\r\nMask31=Mask\t-2147483648\r\n";

// A zone whose one figure (key) is a directional rectangle in operation.
std::string Zone(const std::string& name, const std::string& zoneId, const std::string& key = "5",
                 const std::string& extra = "") {
  return "[" + name + "]\r\nZoneID=" + zoneId + "\r\nOperation=Op\r\n" + extra + key + "=ZDIRPPL\tOp\tX\tR\r\n\r\n";
}

class ZonesTest : public HexmireTest {
 protected:
  void SetUp() override {
    HexmireTest::SetUp();
    Put("Mod.ini", kDefinitions);
    ASSERT_GT(set_.LoadParameterDefs("C:\\Hexmire\\Mod.ini"), 0);
  }
  int ReadZones(const std::string& text) {
    Put("Hexmirezones.ini", text);
    return set_.ReadZonesCfg(kZones);
  }
  std::vector<int> GroupZones(int g) const { return set_.GetGroup(g)->m_zones; }
};

TEST_F(ZonesTest, ZoneIdChoosesTheFixedGroupAndGroupsListZones) {
  ASSERT_EQ(ReadZones(Zone("Z1", "1\tZone 1") + Zone("P", "2\tPhase selection") + Zone("Other", "7\tSeven") +
                      Zone("Neg", "-1\tNegative") +
                      "[Groups]\r\nFirst=Z1\t\tP\r\nSecond=Nothing\tOther\r\n\r\n"
                      "[RIO]\r\nCuttingZone=P\tZ1\r\nFrequency=F\r\n"),
            4);
  ASSERT_EQ(set_.m_groups.GetSize(), 6);
  EXPECT_EQ(GroupZones(0), std::vector<int>{0});
  EXPECT_EQ(GroupZones(1), std::vector<int>{1});  // "2" + TAB + text: PHS
  EXPECT_TRUE(GroupZones(2).empty());
  EXPECT_TRUE(GroupZones(3).empty());               // "7" and "-1" join no fixed group
  EXPECT_EQ(GroupZones(4), std::vector<int>{0});   // the empty second field ends the list
  EXPECT_EQ(set_.GetGroup(4)->m_name, "First");
  EXPECT_EQ(set_.GetGroup(4)->m_position, 0);
  EXPECT_EQ(GroupZones(5), std::vector<int>{2});   // a name that is no zone is skipped
  EXPECT_EQ(set_.GetGroup(5)->m_position, 1);
  EXPECT_EQ(set_.GetGroup(6), nullptr);
  EXPECT_EQ(set_.m_cuttingZone, "P\tZ1");
  EXPECT_EQ(set_.m_frequency, "F");
  EXPECT_EQ(set_.m_ctStarPoint, "");
  EXPECT_EQ(set_.FindZone("P")->m_zoneId, "2\tPhase selection");
  EXPECT_EQ(set_.FindZone("Other")->m_index, 2);
}

TEST_F(ZonesTest, FileWithoutZonesOrMissingGivesZero) {
  EXPECT_EQ(set_.ReadZonesCfg("C:\\Hexmire\\none.ini"), 0);
  EXPECT_EQ(ReadZones("[Groups]\r\nA=B\r\n[NoZone]\r\nOperation=Op\r\n"), 0);
  EXPECT_EQ(set_.m_groups.GetSize(), 5);  // the fixed groups and A
}

TEST_F(ZonesTest, ActivityFollowsOperationMaskAndFailure) {
  struct Row {
    const char* extra;
    int active;
  };
  const Row rows[] = {
      {"", 1},
      {"OperationMask=Mask2\r\n", 0},   // op 1: bit 1 of 4 is clear
      {"Operation2=Two\r\n", 1},        // the second operation does not count for activity
      {"OperationMask=Mask31\r\n", 0},  // only bit 31: never active
      {"OperationMask=Missing\r\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extra);
    ASSERT_EQ(ReadZones(Zone("Z", "1", "5", row.extra)), 1);
    EXPECT_EQ(set_.FindZone("Z")->IsActive(), row.active);
  }
  // An operation parameter that is off, or missing.
  ASSERT_EQ(ReadZones("[Z]\r\nZoneID=1\r\nOperation=Off\r\n5=ZDIRPPL\tOp\tX\tR\r\n"), 1);
  EXPECT_EQ(set_.FindZone("Z")->IsActive(), 0);
  ASSERT_EQ(ReadZones("[Z]\r\nZoneID=1\r\nOperation=Nope\r\n5=ZDIRPPL\tOp\tX\tR\r\n"), 1);
  EXPECT_EQ(set_.FindZone("Z")->IsActive(), 0);
  // With the mask bit of op 2 set (Operation=Two, mask 4 = bit 2).
  ASSERT_EQ(ReadZones("[Z]\r\nZoneID=1\r\nOperation=Two\r\nOperationMask=Mask2\r\n5=ZDIRPPL\tOp\tX\tR\r\n"), 1);
  EXPECT_EQ(set_.FindZone("Z")->IsActive(), 1);
  // A figure whose own operation parameter is off leaves the zone inactive.
  ASSERT_EQ(ReadZones("[Z]\r\nZoneID=1\r\nOperation=Op\r\n5=ZDIRPPL\tOff\tX\tR\r\n"), 1);
  EXPECT_EQ(set_.FindZone("Z")->IsActive(), 0);
}

TEST_F(ZonesTest, FigureKeyIsTheOperationBits) {
  ASSERT_EQ(ReadZones(Zone("Z", "1", "10")), 1);
  const CFigure* f = plot_.m_figures.FindByName("Z\t10");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetOperation(), kOpPhE | kOpPerPhase);
  EXPECT_EQ(f->GetOperationText(), " Ph-E Phase");
  EXPECT_EQ(f->m_visible, 1);
  EXPECT_EQ(f->m_zoneIndex, 0);
  EXPECT_EQ(f->m_world.GetSize(), 5);
}

TEST_F(ZonesTest, UnknownParameterIsReportedAndLeftOut) {
  ExpectBoxes(1);
  ASSERT_EQ(ReadZones("[Z]\r\nZoneID=1\r\nOperation=Op\r\n5=ZDIRPPL\tOp\tNoSuch\tX\tR\r\n"), 1);
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "NoSuch");
  EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(set_.FindZone("Z")->m_params[0].GetSize(), 3);
  EXPECT_EQ(set_.FindZone("Z")->m_formulas[0], "ZDIRPPL");
}

TEST_F(ZonesTest, TablesAreNeverOverrun) {
  std::string text = "[Many]\r\nZoneID=1\r\nOperation=Op\r\n";
  for (int k = 1; k <= 12; ++k) text += std::to_string(k) + "=ZDIRPPL\tOp\tX\tR\r\n";
  for (int z = 0; z < 105; ++z) text += Zone("Z" + std::to_string(z), "1");
  text += "[Groups]\r\n";
  for (int g = 0; g < 100; ++g) text += "G" + std::to_string(g) + "=Z" + std::to_string(g) + "\r\n";
  ASSERT_EQ(ReadZones(text), 100);
  EXPECT_EQ(set_.FindZone("Many")->FigureCount(), 10);
  EXPECT_EQ(plot_.m_figures.FindByName("Many\t11"), nullptr);
  // "Many" is zone 0, so Z98 is the last zone kept.
  ASSERT_NE(set_.FindZone("Z98"), nullptr);
  EXPECT_EQ(set_.FindZone("Z98")->m_index, 99);
  EXPECT_EQ(set_.FindZone("Z99"), nullptr);
  // Four fixed groups and G0 .. G95.
  EXPECT_EQ(set_.m_groups.GetSize(), 100);
  EXPECT_EQ(set_.GetGroup(99)->m_name, "G95");
  for (int g = 0; g < kMaxGroups; ++g) plot_.m_groupShown[g] = 1;
  set_.RebuildAG();
  EXPECT_EQ(plot_.m_zoneSelected[99], 1);
}

TEST_F(ZonesTest, FindZoneTakesTheLaterOfTwoEqualSections) {
  // One file cannot hold two sections of one name (the reader joins them), so
  // the two zones are made directly.
  for (int i = 0; i < 2; ++i) {
    CZone* z = new CZone(set_);
    z->m_section = "Twin";
    z->m_index = i;
    set_.m_zones.Add(z);
  }
  EXPECT_EQ(set_.FindZone("Twin")->m_index, 1);
  EXPECT_EQ(set_.FindZone("twin"), nullptr);
}

TEST_F(ZonesTest, RebuildAGShowsTheZonesOfShownGroups) {
  ASSERT_EQ(ReadZones(Zone("A", "1") + Zone("B", "2") + Zone("C", "7") + "[Groups]\r\nBC=B\tC\r\n"), 3);
  plot_.m_zoneSelected[50] = 1;
  set_.ShowGroup(0);
  EXPECT_EQ((std::vector<int>{plot_.m_zoneSelected[0], plot_.m_zoneSelected[1], plot_.m_zoneSelected[2],
                              plot_.m_zoneSelected[50]}),
            (std::vector<int>{1, 0, 0, 0}));
  set_.ShowGroup(4);
  EXPECT_EQ((std::vector<int>{plot_.m_zoneSelected[0], plot_.m_zoneSelected[1], plot_.m_zoneSelected[2]}),
            (std::vector<int>{1, 1, 1}));
  set_.HideGroup(0);
  EXPECT_EQ(plot_.m_zoneSelected[0], 0);
  plot_.m_groupShown[7] = 1;  // a flag without a group adds nothing
  set_.RebuildAG();
  EXPECT_EQ(plot_.m_zoneSelected[0], 0);
  EXPECT_EQ(set_.GroupHasZone(4), 1);
  EXPECT_EQ(set_.GroupHasZone(2), 0);  // no zone in GFC
  EXPECT_EQ(set_.GroupHasZone(9), 0);  // no such group
}

TEST_F(ZonesTest, ZoneListHoldsTheActiveZones) {
  ASSERT_EQ(ReadZones(Zone("A", "1\tFirst") + "[B]\r\nZoneID=1\tOff\r\nOperation=Off\r\n5=ZDIRPPL\tOp\tX\tR\r\n" +
                      Zone("C", "3\tThird")),
            3);
  HWND list = CreateWindowExA(0, "ListBox", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  set_.FillZoneList(list);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  char text[64] = {};
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "3\tThird");
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 2);
  DestroyWindow(list);
}

}  // namespace
}  // namespace hexmire::testing
