// The plotter's files that the machine set-up installs for the sample
// VKx700 module, loaded with a hand-over made from the sample terminal's
// default values.
#include <algorithm>

#include "common/Reg.h"
#include "hexmire_test_support.h"
#include "tools/tqv-setup/setup_steps.h"

namespace hexmire::testing {
namespace {

class SampleModuleTest : public HexmireTest {
 protected:
  void SetUp() override {
    HexmireTest::SetUp();
    for (auto step : {tqv::setup::StepDriveMap, tqv::setup::StepFolders, tqv::setup::StepRegistryHexmire,
                      tqv::setup::StepHexmire}) {
      tqv::setup::StepResult r = step();
      ASSERT_TRUE(r.ok) << r.summary;
    }
    CReg key;
    ASSERT_EQ(key.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire"), 0);
    ASSERT_EQ(key.QueryString(folder_, "Hexmirepath"), 0);
  }

  std::string folder_;
};

TEST_F(SampleModuleTest, InstalledFilesLoadAndBuildEveryFigure) {
  EXPECT_EQ(folder_, "C:\\Program Files\\Tqv\\Qmt");
  std::vector<std::string> missing;
  tqv::testing::WriteFile(
      machine_.driveC() / "Program Files" / "Tqv" / "Qmt" / "QMTparam.ini",
      SampleHandOver(folder_ + "\\VKx700.ini",
                     tqv::testing::SourceDir() / "outside" / "vkx700-module" / "data" / "VKx700.model", &missing));
  EXPECT_TRUE(missing.empty());
  CHexmireData data;
  data.m_folder = folder_;
  data.m_configFile = folder_ + "\\cfg.ini";
  ASSERT_EQ(data.Load(1), 1);
  EXPECT_TRUE(Boxes().empty());
  const Set& set = data.m_set;
  EXPECT_EQ(data.ZoneFolder(), folder_ + "\\VKx700\\");

  std::vector<std::string> zones;
  for (int i = 0; i < set.m_zones.GetSize(); ++i) zones.push_back(set.m_zones.GetAt(i)->m_section);
  EXPECT_EQ(zones, (std::vector<std::string>{"ZM1", "ZM2", "ZM3", "ZM4", "ZM5", "PHS", "GFC", "ZDIR", "ZDIRAngles",
                                             "LineReference", "Load", "PSD", "HS"}));
  // Every configured figure is built; zone 5 is switched off in the terminal.
  for (int i = 0; i < data.m_vd.m_figures.GetSize(); ++i) {
    const CFigure* f = data.m_vd.m_figures.GetAt(i);
    EXPECT_GT(f->m_world.GetSize(), 1) << f->m_name;
    EXPECT_EQ(f->m_operationValue != 0, f->ZoneName() != "ZM5") << f->m_name;
  }
  EXPECT_EQ(data.m_vd.m_figures.GetSize(), 5 * 4 + 4 + 4 + 4 + 1 + 4 + 4 + 2 + 4);
  for (int i = 0; i < set.m_zones.GetSize(); ++i) {
    const CZone* z = set.m_zones.GetAt(i);
    EXPECT_EQ(z->IsActive(), z->m_section == "ZM5" ? 0 : 1) << z->m_section;
    EXPECT_EQ(z->m_failed, 0) << z->m_section;
  }
  // Zones 1-3 forward, zone 4 reverse (mirrored through the origin).
  EXPECT_GT(data.m_vd.m_figures.FindByName("ZM1\t5")->m_world.GetAt(1)->y, 0);
  EXPECT_LT(data.m_vd.m_figures.FindByName("ZM4\t5")->m_world.GetAt(1)->y, 0);
  // Zone 1 reaches 16 ohm per phase, 32 per loop.
  auto reach = [&](const char* name) {
    const CFigure* f = data.m_vd.m_figures.FindByName(name);
    double top = 0;
    for (int i = 0; i < f->m_world.GetSize(); ++i) top = std::max(top, f->m_world.GetAt(i)->y);
    return top;
  };
  EXPECT_NEAR(reach("ZM1\t9"), 16, 1e-9);
  EXPECT_NEAR(reach("ZM1\t5"), 32, 1e-9);
  EXPECT_EQ(data.m_vd.m_figures.FindByName("PSD\t7")->m_labelSuffix, " Power swing outer");

  EXPECT_EQ(data.m_vd.m_faults.GetSize(), 4);
  EXPECT_EQ(set.m_groups.GetSize(), 8);
  EXPECT_EQ(set.GetGroup(4)->m_name, "Zones 1-3");
  EXPECT_EQ(set.GetGroup(0)->ZoneCount(), 5);
  EXPECT_EQ(set.m_cuttingZone, "PHS\tGFC");
  // The export's frequency and star point codes are the installation's
  // (50 Hz, towards the line): the terminal codes both differently.
  EXPECT_EQ(set.m_frequency, "RioFrequency");
  EXPECT_EQ(set.FindParameter(set.m_frequency)->m_number, 0);
  EXPECT_EQ(set.FindParameter(set.m_ctStarPoint)->m_number, 1);

  // The RIO template is there for the export.
  CIniFile rio(data.ZoneFolder() + "rio.ini");
  ASSERT_TRUE(rio.ReadFile());
  EXPECT_EQ(rio.GetKeyCount("Zone"), 11);

  // The set-up keeps what a user changed.
  tqv::testing::WriteFile(machine_.driveC() / "Program Files" / "Tqv" / "Qmt" / "Hexmire.ini", "mine");
  ASSERT_TRUE(tqv::setup::StepHexmire().ok);
  EXPECT_EQ(tqv::testing::ReadFile(machine_.driveC() / "Program Files" / "Tqv" / "Qmt" / "Hexmire.ini"), "mine");
}

}  // namespace
}  // namespace hexmire::testing
