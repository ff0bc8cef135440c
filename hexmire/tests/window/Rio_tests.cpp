// The RIO export: Intersect figure and Export to RIO, Export all with the
// three kinds of cut, compared byte for byte with files written by hand
// (golden/*.rio) from the rules of the export; the head's CT star point and
// frequency, outlines of either rotation, equal points, and the template.
#include "app_fixture.h"
#include "hexmire/Dialogs.h"
#include "hexmire/Resources.h"
#include "hexmire/RioWriter.h"
#include "platform/testing/planted_names.h"

namespace hexmire::testing {
namespace {

// A small module whose figures are parallelograms and squares, so that the
// exported outlines can be worked out by hand: zone 1 (X 10 per loop, 5 per
// phase to earth, R 2, line angle 45 degrees, non-directional), zone 2
// (X 16, R 3) and two squares of +-50 ohm (PHS and CUTZ, PSD formula)
// that contain everything and serve as cut-off zones.
constexpr const char* kDefinitions =
    "[1]\r\nFREQ=Frequency\r\nCTSP=CT star point\r\n"
    "[2]\r\nOP=Operation\r\nX1=Zone 1 reach\r\nR1=Zone 1 resistance\r\nX2=Zone 2 reach\r\nR2=Zone 2 resistance\r\n"
    "[Fixed]\r\nLX=Line X\t1\r\nLR=Line R\t1\r\nALPHA=Alpha\t15\r\nBETA=Beta\t115\r\nACT=Active\t1\r\n"
    "T1=Trip 1\t0.1\r\nT2=Trip 2\t0.25\r\nSQ=Square\t50\r\nPCT=Percent\t100\r\nONE=One\t1\r\n"
    "SQL=Square label\tSquare\r\n";
constexpr const char* kZones =
    "[Z1]\r\nZoneID=1\tZ1 Zone 1\r\nOperation=OP\r\n"
    "5=ZMPPL\tOP\tLX\tLR\tX1\tR1\tALPHA\tBETA\tACT\tT1\r\n6=ZMPEP\tOP\tLX\tLR\tX1\tR1\tALPHA\tBETA\tACT\tT1\r\n"
    "[Z2]\r\nZoneID=1\tZ2 Zone 2\r\nOperation=OP\r\n5=ZMPPL\tOP\tLX\tLR\tX2\tR2\tALPHA\tBETA\tACT\tT2\r\n"
    "[PHS]\r\nZoneID=2\tPHS Phase selection\r\nOperation=OP\r\n"
    "5=PSD\tOP\tSQ\tSQ\tPCT\tPCT\tSQL\tONE\r\n6=PSD\tOP\tSQ\tSQ\tPCT\tPCT\tSQL\tONE\r\n"
    "[CUTZ]\r\nZoneID=3\tCUTZ Cut-off zone\r\nOperation=OP\r\n"
    "5=PSD\tOP\tSQ\tSQ\tPCT\tPCT\tSQL\tONE\r\n6=PSD\tOP\tSQ\tSQ\tPCT\tPCT\tSQL\tONE\r\n"
    "[RIO]\r\nCuttingZone=PHS\tCUTZ\r\nFrequency=FREQ\r\nCTStartPt=CTSP\r\nL1L2L3=\r\n";
constexpr const char* kTemplate =
    "[Before]\r\nBegin=BEGIN TEST\r\nCTStartPt=CTSTARPOINT\r\nFrequency=FREQUENCY\r\nDistance=BEGIN DISTANCE\r\n"
    "[Zone]\r\nBegin=BEGIN ZONE\r\nIndex=INDEX\r\nLabel=LABEL\r\nFaultLoop=FAULTLOOP\r\nTripTime=TRIPTIME\r\n"
    "Active=ACTIVE\r\nType=TYPE\r\nLine=LINE\r\nEnd=END ZONE\r\n"
    "[After]\r\nDistance=END DISTANCE\r\nEnd=END TEST\r\n";

class RioTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Put("Hexmire.ini", "[VKx700]\r\nPath=VKx700\\\r\n[Testmod]\r\nPath=Testmod\\\r\n");
    Put("Testmod.ini", kDefinitions);
    Put("Testmod/Hexmirezones.ini", kZones);
    Put("Testmod/rio.ini", kTemplate);
    HandOver h;
    h.StandardHeader("Testmod", 1, 0);
    h.Value("1", "FREQ", HandOver::Full("Frequency", {"1"})).Value("1", "CTSP", HandOver::Full("CT", {"0"}));
    for (auto [key, value] : {std::pair<const char*, const char*>{"OP", "1"}, {"X1", "5"}, {"R1", "2"}, {"X2", "8"}, {"R2", "3"}})
      h.Value("2", key, HandOver::Full(key, {value}));
    WriteHandOver(h.Text());
    ASSERT_TRUE(Start());
    for (int g : {0, 1, 2}) plot().m_groupShown[g] = 1;
    settings().RebuildAG();
    SetView(10, 300, 250);
  }
  void Put(const std::string& relative, const std::string& text) const {
    tqv::testing::WriteFile(Installed() / relative, text);
  }
  static std::string Golden(const char* name) {
    return tqv::testing::ReadFile(tqv::testing::SourceDir() / "hexmire" / "tests" / "window" / "golden" / name);
  }
  std::string Exported() const { return tqv::testing::ReadFile(machine_.driveC() / "Temp" / "out.rio"); }
  // Export all with the cut-off zone dialog answered (radio 1017, 1018 or
  // 1029), and the STCND dialog when it comes.
  void ExportAll(int radio, const std::function<void(HWND)>& stcnd = nullptr) {
    automation::OnNextDialog([&](HWND dialog) {
      ASSERT_TRUE(automation::SetCheck(GetDlgItem(dialog, radio), true));
      automation::Click(GetDlgItem(dialog, IDOK));
    });
    if (stcnd) automation::OnNextDialog(stcnd);
    automation::AnswerSaveFile("C:\\Temp\\out.rio");
    Command(cmd::kExportAll);
  }
  // Every figure that is not a zone's own.
  std::vector<std::string> Temporary() {
    std::vector<std::string> names;
    for (int i = 0; i < plot().m_figures.GetSize(); ++i) {
      const std::string& n = plot().m_figures.GetAt(i)->m_name;
      if (n.find("CUT\t") != std::string::npos || n.find("\tCUT") != std::string::npos || n.find("15") != std::string::npos)
        names.push_back(n);
    }
    return names;
  }
  POINT TopEdge(const char* name) {
    const CFigure* f = plot().m_figures.FindByName(name);
    const POINT* a = f->m_device.GetAt(0);
    const POINT* b = f->m_device.GetAt(1);
    return POINT{(a->x + b->x) / 2, a->y};
  }
};

TEST_F(RioTest, IntersectFigureThenExportToRio) {
  POINT p = TopEdge("Z1\t5");
  automation::OnNextDialog([&](HWND dialog) {
    // PHS is the first cutting zone and active; CUTZ is offered second.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1017), BST_CHECKED);
    EXPECT_EQ(ItemText(dialog, 1018), "3\tCUTZ Cut-off zone");
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  automation::AnswerPopupMenu(cmd::kIntersect);
  automation::RightClick(view_->m_hWnd, p);
  automation::Pump();
  EXPECT_EQ(frame_->StatusText(), "Figure created");
  EXPECT_EQ(plot().m_cutName, "Z1\t5\tCUT");
  // The cut figure's menu offers the export instead of another cut.
  frame_->Redraw();
  automation::AnswerPopupMenu(cmd::kExportRio);
  automation::AnswerSaveFile("C:\\Temp\\out.rio");
  automation::RightClick(view_->m_hWnd, p);
  automation::Pump();
  std::string items;
  for (const auto& s : automation::Transcript())
    if (s.kind == "PopupMenu") items = s.text;
  EXPECT_NE(items.find("|Export to R&IO.."), std::string::npos) << items;
  EXPECT_EQ(Exported(), Golden("intersect.rio"));
  EXPECT_TRUE(Temporary().empty());
  EXPECT_EQ(plot().m_cutFlag, 0);
}

TEST_F(RioTest, ExportAllWithoutCutting) {
  ExportAll(1029);
  EXPECT_EQ(Exported(), Golden("all-do-not-cut.rio"));
  EXPECT_TRUE(Temporary().empty());
  EXPECT_EQ(plot().m_displayFlags, kShowPhPh | kPerLoop);
  EXPECT_EQ(frame_->StatusText(), "Figure created");
}

TEST_F(RioTest, ExportAllWithACutOffZone) {
  ExportAll(1018);
  EXPECT_EQ(Exported(), Golden("all-cut-zone.rio"));
  EXPECT_TRUE(Temporary().empty());
}

TEST_F(RioTest, ExportAllWithPhsAndStcndAnswers) {
  ExportAll(1017, [](HWND dialog) {
    // Zone 1 STCNDZ, zone 2 STCNDI.
    EXPECT_EQ(ItemText(dialog, 2000), "1\tZ1 Zone 1");
    EXPECT_EQ(ItemText(dialog, 2001), "1\tZ2 Zone 2");
    automation::SetCheck(GetDlgItem(dialog, 2100), true);
    automation::SetCheck(GetDlgItem(dialog, 2103), true);
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(Exported(), Golden("all-phs-stcnd.rio"));
  EXPECT_TRUE(Temporary().empty());
}

// The RIO file is an output the person names: a link chosen in the save
// dialog stays a link and the file it leads to gets the export; a pipe
// nobody reads is refused at once and stays a pipe.
TEST_F(RioTest, TheNamedFileKeepsWhatItsNameStandsFor) {
  const std::filesystem::path out = machine_.driveC() / "Temp" / "out.rio";
  const std::filesystem::path team = machine_.driveC() / "team.rio";
  for (const auto& planted : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(planted.name);
    tqv::testing::WriteFile(team, "the team's earlier export");
    std::filesystem::remove(out);
    ASSERT_TRUE(planted.plant(out, team));
    // The save dialog asks before the name is written over.
    automation::AnswerByText("out.rio already exists.\nDo you want to replace it?", IDYES);
    ExportAll(1029);
    EXPECT_EQ(std::filesystem::symlink_status(out).type(), planted.stays);
    EXPECT_EQ(tqv::testing::ReadFile(team), planted.stays == std::filesystem::file_type::symlink
                                                ? Golden("all-do-not-cut.rio")
                                                : std::string("the team's earlier export"));
    EXPECT_TRUE(Temporary().empty());
  }
}

TEST_F(RioTest, CancelledDialogsAndAMissingTemplateWriteNothing) {
  // Cancel in the cut-off zone dialog: nothing changes.
  automation::OnNextDialog([](HWND dialog) { automation::Click(GetDlgItem(dialog, IDCANCEL)); });
  Command(cmd::kExportAll);
  // Cancel in the save dialog: the temporary figures are gone again.
  ExportAll(1029);
  std::filesystem::remove(machine_.driveC() / "Temp" / "out.rio");
  automation::OnNextDialog([&](HWND dialog) {
    ASSERT_TRUE(automation::SetCheck(GetDlgItem(dialog, 1029), true));
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  automation::AnswerSaveFile("");
  Command(cmd::kExportAll);
  EXPECT_TRUE(Temporary().empty());
  // No template: text 4250, and no file.
  std::filesystem::remove(Installed() / "Testmod" / "rio.ini");
  automation::AnswerByText("Error reading RIO template", IDOK);
  ExportAll(1029);
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "Temp" / "out.rio"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error reading RIO template"});
  EXPECT_TRUE(Temporary().empty());
  EXPECT_EQ(plot().m_displayFlags, kShowPhPh | kPerLoop);
}

TEST_F(RioTest, TheHeadTakesTheFrequencyAndTheCtStarPoint) {
  CIniFile tmpl(std::string(kInstalled) + "\\Testmod\\rio.ini");
  ASSERT_TRUE(tmpl.ReadFile());
  CParameter* frequency = settings().FindParameter("FREQ");
  struct Row {
    const char* value;
    const char* line;
  };
  for (const Row& row : {Row{"0", "FREQUENCY 50"}, Row{"1", "FREQUENCY 60"}, Row{"2", "FREQUENCY 16.6667"},
                         Row{"50", "FREQUENCY 50"}, Row{"-3", "FREQUENCY 50"}}) {
    frequency->m_value = row.value;
    frequency->UpdateValue();
    std::string text = RioText(tmpl, settings(), plot(), {});
    EXPECT_NE(text.find(std::string(row.line) + "\n"), std::string::npos) << row.value;
  }
  // A missing frequency parameter gives 50; a missing CT star point no line.
  settings().m_frequency = "NONE";
  settings().m_ctStarPoint = "NONE";
  EXPECT_EQ(RioText(tmpl, settings(), plot(), {}),
            "BEGIN TEST \nFREQUENCY 50\nBEGIN DISTANCE \nEND DISTANCE\nEND TEST\n");
  // A star point parameter other than 0 is "LINE".
  settings().m_ctStarPoint = "CTSP";
  CParameter* star = settings().FindParameter("CTSP");
  star->m_value = "1";
  star->UpdateValue();
  EXPECT_NE(RioText(tmpl, settings(), plot(), {}).find("CTSTARPOINT LINE\n"), std::string::npos);
}

TEST_F(RioTest, OutlinesComeOutTheSameWayRoundWithoutRepeatedPoints) {
  CIniFile tmpl;
  tmpl.SetValue("Zone", "Index", "INDEX", true);
  tmpl.SetValue("Zone", "Line", "LINE", true);
  auto figure = [&](const char* name, std::vector<WorldPoint> points) {
    auto* f = new CFigure;
    f->m_name = name;
    f->m_operationBits = 2;  // phase to earth: factor 1
    for (const auto& p : points) AppendPoint(f->m_world, p.x, p.y);
    plot().m_figures.Add(f);
  };
  // The same square counter-clockwise and clockwise, the second with a
  // point repeated; both give the counter-clockwise edges.
  figure("ccw", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  figure("cw", {{0, 0}, {0, 2}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
  std::string text = RioText(tmpl, settings(), plot(), {"missing", "cw", "ccw"});
  EXPECT_EQ(text,
            "INDEX 1\nLINE 0, 0, 0\nLINE 2, 0, 90\nLINE 2, 2, 180\nLINE 0, 2, -90\n"
            "INDEX 2\nLINE 0, 0, 0\nLINE 2, 0, 90\nLINE 2, 2, 180\nLINE 0, 2, -90\n");
}

}  // namespace
}  // namespace hexmire::testing
