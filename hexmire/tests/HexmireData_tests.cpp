// The data root: the full and the short load, the hand-over file's date
// gate, the zone folder, the view configuration and the menus that follow
// the loaded data and the language.
#include <cmath>

#include "hexmire/Menus.h"
#include "hexmire_test_support.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"

namespace hexmire::testing {
namespace {

// The module "Mod": one zone with a reach per setting group, a fault file.
constexpr const char* kDefinitions =
    "[200]\r\nOp=Operation\r\nX=Reach X\r\nR=Reach R\r\n[Fixed]\r\nAlpha=a\t15\r\nBeta=b\t115\r\n";
constexpr const char* kZonesFile =
    "[ZM1]\r\nZoneID=1\tZone 1\r\nOperation=Op\r\n5=ZDIRPPL\tOp\tX\tR\r\n6=ZDIRPEP\tOp\tX\tR\r\n\r\n"
    "[PSD]\r\nZoneID=7\tSwing\r\nOperation=Op\r\n7=ZDIRPEP\tOp\tX\tR\r\n\r\n"
    "[Groups]\r\nBoth=ZM1\tPSD\r\n";
constexpr const char* kFaultsFile = "[Faults]\r\nF1=10\t0\t10\t-120\t10\t120\t1\t-75\t1\t165\t1\t45\r\n";

FILETIME LocalTime(int hour, int minute, int second) {
  SYSTEMTIME st{};
  st.wYear = 2000, st.wMonth = 10, st.wDay = 10;
  st.wHour = WORD(hour), st.wMinute = WORD(minute), st.wSecond = WORD(second);
  FILETIME local{}, utc{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &local));
  EXPECT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  return utc;
}

class DataTest : public HexmireTest {
 protected:
  void SetUp() override {
    HexmireTest::SetUp();
    PutModule();
  }
  void PutModule() {
    Put("Hexmire.ini", "[Mod]\r\nPath=Mod\\\r\n");
    Put("Mod.ini", kDefinitions);
    Put("Mod/Hexmirezones.ini", kZonesFile);
    Put("Mod/Hexmirefault.ini", kFaultsFile);
    PutHandOver(Handing("en"));
  }
  // Reaches X 10, 20, 30, 40 and R 5 .. 8 in setting groups 1 to 4.
  static HandOver Handing(const std::string& language, const std::string& module = "Mod", int group = 0) {
    HandOver h;
    h.Header("SettingGroup", std::to_string(group))
        .Header("NumberOfSets", "4")
        .Header("AccessLevel", "3")
        .Header("Language", language)
        .Header("InstanceModule", module)
        .Header("InstanceName", "Line 1")
        .Header("InstanceID", "T0001")
        .Value("200", "Op", HandOver::Full("Operation", {"1", "1", "1", "1"}, ""))
        .Value("200", "X", HandOver::Full("Reach X", {"10", "20", "30", "40"}))
        .Value("200", "R", HandOver::Full("Reach R", {"5", "6", "7", "8"}));
    return h;
  }
  // Top right corner of the ZM1 phase-to-phase figure: (R, X).
  std::pair<double, double> Corner(const char* name = "ZM1\t5") const {
    const CFigure* f = plot_.m_figures.FindByName(name);
    if (!f || f->m_world.GetSize() == 0) return {-1, -1};
    return {f->m_world.GetAt(0)->x, f->m_world.GetAt(0)->y};
  }
};

TEST_F(DataTest, FullLoadReadsEverythingInOrder) {
  ASSERT_EQ(data_.Load(1), 1);
  EXPECT_EQ(set_.m_module, "Mod");
  EXPECT_EQ(set_.m_zones.GetSize(), 2);
  EXPECT_EQ(plot_.m_figures.GetSize(), 3);
  EXPECT_EQ(plot_.m_faults.GetSize(), 1);
  EXPECT_EQ(data_.m_faultFile, "C:\\Hexmire\\Mod\\Hexmirefault.ini");
  EXPECT_NEAR(Corner().first, 5, 1e-9);
  EXPECT_NEAR(Corner().second, 10, 1e-9);
  EXPECT_EQ(plot_.m_figures.GetAt(1)->m_colour, RGB(64, 0, 0));  // formats reset
  EXPECT_EQ(plot_.m_legendDirty, 1);
  EXPECT_EQ(plot_.m_figures.FindByName("PSD\t7")->m_labelSuffix, " ");  // no sixth parameter
}

TEST_F(DataTest, HandOverDateGate) {
  struct Row {
    int hour, minute, second;
    int result;
  };
  const Row rows[] = {{10, 10, 10, -1}, {9, 0, 0, -1}, {10, 10, 11, 1}};
  for (const Row& row : rows) {
    FILETIME t = LocalTime(row.hour, row.minute, row.second);
    ASSERT_TRUE(tqv::fs::SetFileTime(data_.HandOverFile(), nullptr, nullptr, &t));
    CHexmireData data;
    data.m_folder = kFolder;
    EXPECT_EQ(data.Load(1), row.result) << row.hour << ":" << row.minute << ":" << row.second;
  }
  EXPECT_TRUE(Boxes().empty());  // refused without a message
  // A later short load never looks at the date.
  ASSERT_EQ(data_.Load(1), 1);
  FILETIME old = LocalTime(9, 0, 0);
  ASSERT_TRUE(tqv::fs::SetFileTime(data_.HandOverFile(), nullptr, nullptr, &old));
  EXPECT_EQ(data_.Load(0), 1);
  // A missing hand-over file is refused like an old one.
  std::filesystem::remove(Folder() / "QMTparam.ini");
  CHexmireData missing;
  missing.m_folder = kFolder;
  EXPECT_EQ(missing.Load(1), -1);
}

TEST_F(DataTest, ZonePathWithAndWithoutItsBackslash) {
  ASSERT_EQ(data_.Load(1), 1);
  EXPECT_EQ(data_.ZoneFolder(), "C:\\Hexmire\\Mod\\");

  // Without the backslash the files are the folder name + their names in the Hexmire folder.
  Put("Hexmire.ini", "[Mod]\r\nPath=Mod\r\n");
  Put("ModHexmirezones.ini", "[Other]\r\nZoneID=1\r\nOperation=Op\r\n5=ZDIRPPL\tOp\tX\tR\r\n");
  CHexmireData data;
  data.m_folder = kFolder;
  ASSERT_EQ(data.Load(1), 1);
  EXPECT_NE(data.m_set.FindZone("Other"), nullptr);
  EXPECT_EQ(data.m_faultFile, "C:\\Hexmire\\ModHexmirefault.ini");
  EXPECT_EQ(data.m_vd.m_faults.GetSize(), 0);

  // No Path at all: a warning, then the Hexmire folder itself.
  Put("Hexmire.ini", "[Else]\r\nPath=Else\\\r\n");
  Put("Hexmirezones.ini", kZonesFile);
  CHexmireData none;
  none.m_folder = kFolder;
  ExpectBoxes(1);
  ASSERT_EQ(none.Load(1), 1);
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Configuration file hexmire.ini not found. Using default settings");
  EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(none.ZoneFolder(), "C:\\Hexmire\\");
}

TEST_F(DataTest, FailuresAreReportedWithTheirLabels) {
  struct Row {
    const char* remove;
    const char* label;
  };
  const Row rows[] = {{"Mod.ini", "Hexmireparam"}, {"Mod/Hexmirezones.ini", "Hexmirezones"}};
  for (const Row& row : rows) {
    PutModule();
    std::filesystem::remove(Folder() / row.remove);
    CHexmireData data;
    data.m_folder = kFolder;
    ExpectBoxes(1);
    size_t before = Boxes().size();
    EXPECT_EQ(data.Load(1), -1);
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_EQ(Boxes().back(), std::string("Configuration file failed: ") + row.label);
  }
  // While a file dialog is open nothing is read.
  Host().fileDialogOpen = 1;
  EXPECT_EQ(data_.Load(1), 0);
  EXPECT_EQ(set_.m_module, "");
}

// The module name of the hand-over becomes the definition file's name in the
// Hexmire folder: one that would name a file elsewhere refuses the hand-over
// before any file is read by it.
TEST_F(DataTest, ModuleNameThatLeavesTheFolderRefusesTheHandOver) {
  tqv::testing::WriteFile(machine_.driveC() / "Outside" / "Mod.ini", kDefinitions);
  Put("Hexmirezones.ini", kZonesFile);  // where a module without a Path looks
  const char* const names[] = {"..\\Outside\\Mod", "../Outside/Mod", "..", "C:\\Outside\\Mod", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    PutHandOver(Handing("en", name));
    CHexmireData data;
    data.m_folder = kFolder;
    ExpectBoxes(1);
    const size_t before = Boxes().size();
    EXPECT_EQ(data.Load(1), -1);
    EXPECT_EQ(data.m_set.m_params.GetSize(), 0);
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_EQ(Boxes().back(), "Configuration file failed: QMTparam header");
  }
  // The update form is refused the same way.
  PutHandOver(Handing("en"));
  ASSERT_EQ(data_.Load(1), 1);
  PutHandOver(Handing("en", "..\\Outside\\Mod", 1));
  ExpectBoxes(1);
  EXPECT_EQ(data_.Load(0), -1);
  EXPECT_EQ(Boxes().back(), "Configuration file failed: QMTparam");
  EXPECT_EQ(set_.m_module, "Mod");
}

// The hand-over taken before the plotter's window existed is what its full
// load reads, though the client (seeing the window) replaced the file with
// its update form meanwhile; the update then follows as a short load would
// read it. Before, the full load read the update form alone: the reach X
// of the groups not edited was lost.
TEST_F(DataTest, FullLoadReadsTheHandOverTakenAndThenAnUpdateWrittenSince) {
  data_.TakeHandOver();
  HandOver update;
  update.Header("SettingGroup", "0")
      .Header("NumberOfSets", "4")
      .Header("AccessLevel", "3")
      .Header("Language", "en")
      .Header("InstanceModule", "Mod")
      .Header("InstanceName", "Line 1")
      .Header("InstanceID", "T0001")
      .Value("200", "X", HandOver::Update({"11", "", "", ""}));
  PutHandOver(update);
  ASSERT_EQ(data_.Load(1), 1);
  EXPECT_NEAR(Corner().second, 11, 1e-9);
  set_.m_currentGroup = 1;
  ASSERT_EQ(data_.Load(0), 1);
  EXPECT_NEAR(Corner().first, 6, 1e-9);
  EXPECT_NEAR(Corner().second, 20, 1e-9);
  // Taken once: a later full load reads the file as it is then.
  PutHandOver(Handing("en", "Mod", 3));
  ASSERT_EQ(data_.Load(1), 1);
  EXPECT_EQ(set_.m_handoverGroup, 3);
}

TEST_F(DataTest, SettingGroupSwitchReReadsOnlyTheHandOver) {
  ASSERT_EQ(data_.Load(1), 1);
  plot_.m_figures.GetAt(0)->m_colour = 12345;
  // Zones and faults are not read again: taking their files away changes nothing.
  std::filesystem::remove(Folder() / "Mod" / "Hexmirezones.ini");
  std::filesystem::remove(Folder() / "Mod" / "Hexmirefault.ini");
  set_.m_currentGroup = 2;  // the menu item "Setting group 3"
  ASSERT_EQ(data_.Load(0), 1);
  EXPECT_NEAR(Corner().first, 7, 1e-9);
  EXPECT_NEAR(Corner().second, 30, 1e-9);
  EXPECT_NEAR(Corner("ZM1\t6").second, 30, 1e-9);
  EXPECT_EQ(plot_.m_figures.GetSize(), 3);
  EXPECT_EQ(plot_.m_faults.GetSize(), 1);
  EXPECT_EQ(plot_.m_figures.GetAt(0)->m_colour, 12345u);

  // The module changing under the running plotter is told, and loading goes on.
  Put("QMTparam.ini", Handing("en", "Other").Text());
  ExpectBoxes(1);
  EXPECT_EQ(data_.Load(0), 1);
  EXPECT_EQ(Boxes().back(),
            "QMT module changed. Hexmire might display data incorrectly. Close Hexmire and open again.");
}

TEST_F(DataTest, ViewConfigurationSurvivesSaveAndLoad) {
  ASSERT_EQ(data_.Load(1), 1);
  plot_.m_scale = 3.7;
  plot_.m_originX = 413;
  plot_.m_originY = -257;
  plot_.m_displayFlags = 2 | 8;
  plot_.m_background = RGB(10, 20, 30);
  plot_.m_legendInOutput = 0;
  plot_.m_legendPosition = 1;
  plot_.m_zoneSelected[1] = 1;
  CFigure* f = plot_.m_figures.FindByName("ZM1\t6");
  f->m_colour = RGB(1, 2, 3);
  f->m_style = 3;
  f->m_width = 4;
  f->m_spareColour = 77;
  plot_.m_faults.GetAt(0)->m_colour = RGB(0, 128, 0);
  set_.m_currentGroup = 3;
  set_.m_loadZoneMode = 1;
  set_.m_rLd = 12.5;
  set_.m_argLd = 33;
  ASSERT_EQ(set_.WriteConfig(data_.m_configFile), 1);

  CHexmireData again;
  again.m_folder = kFolder;
  again.m_configFile = data_.m_configFile;
  ASSERT_EQ(again.Load(1), 1);
  const CVD& vd = again.m_vd;
  EXPECT_DOUBLE_EQ(vd.m_scale, 3.7);
  EXPECT_LE(std::abs(vd.m_originX - 413), 1);
  EXPECT_LE(std::abs(vd.m_originY + 257), 1);
  EXPECT_EQ(vd.m_displayFlags, 2 | 8);
  EXPECT_EQ(vd.m_background, RGB(10, 20, 30));
  EXPECT_EQ(vd.m_legendInOutput, 0);
  EXPECT_EQ(vd.m_legendPosition, 1);
  EXPECT_EQ(vd.m_zoneSelected[0], 0);
  EXPECT_EQ(vd.m_zoneSelected[1], 1);
  const CFigure* g = vd.m_figures.FindByName("ZM1\t6");
  EXPECT_EQ((std::vector<int>{int(g->m_colour), g->m_style, g->m_width, int(g->m_spareColour)}),
            (std::vector<int>{int(RGB(1, 2, 3)), 3, 4, 77}));
  EXPECT_EQ(vd.m_figures.FindByName("ZM1\t5")->m_colour, RGB(0, 0, 0));
  EXPECT_EQ(vd.m_faults.GetAt(0)->m_colour, RGB(0, 128, 0));
  EXPECT_EQ(again.m_set.m_currentGroup, 3);  // in force from the next short load
  EXPECT_EQ(again.m_set.m_loadZoneMode, 1);
  EXPECT_DOUBLE_EQ(again.m_set.m_rLd, 12.5);
  EXPECT_DOUBLE_EQ(again.m_set.m_argLd, 33);
  EXPECT_NEAR(again.m_vd.m_figures.FindByName("ZM1\t5")->m_world.GetAt(0)->y, 10, 1e-9);
  ASSERT_EQ(again.Load(0), 1);
  EXPECT_NEAR(again.m_vd.m_figures.FindByName("ZM1\t5")->m_world.GetAt(0)->y, 40, 1e-9);

  // The file as written: a section per zone, then Main and Faults.
  std::string text = Get("cfg.ini");
  EXPECT_NE(text.find("[ZM1]\r\nVisible=0\r\nZM1\t5=0\t0\t1\t16777215\r\nZM1\t6=197121\t3\t4\t77\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[Main]\r\nBkColor=1971210\r\nCurMode=10\r\nScale=3.7\r\n"), std::string::npos);
}

TEST_F(DataTest, ConfigurationOfAnotherModuleIsSkippedKeyByKey) {
  ASSERT_EQ(data_.Load(1), 1);
  Put("cfg.ini",
      "[ZM7]\r\nVisible=1\r\nZM7\t5=255\t1\t2\t0\r\n"
      "[ZM1]\r\nVisible=1\r\nZM1\t9=255\t1\t2\t0\r\nZM1\t5=65280\t2\t3\t0\r\n"
      "[Main]\r\nScale=2\r\nCurMode=0\r\n[Faults]\r\nF9=5\r\n");
  ASSERT_EQ(set_.ReadConfig(data_.m_configFile), 1);
  EXPECT_EQ(plot_.m_zoneSelected[0], 1);
  EXPECT_EQ(plot_.m_figures.FindByName("ZM1\t5")->m_colour, 65280u);
  EXPECT_EQ(plot_.m_figures.FindByName("ZM1\t6")->m_colour, RGB(64, 0, 0));
  EXPECT_EQ(plot_.m_displayFlags, 5);  // CurMode 0 is ignored
  EXPECT_EQ(plot_.m_faults.GetAt(0)->m_colour, 255u);
  EXPECT_EQ(set_.ReadConfig("C:\\Hexmire\\none.ini"), 0);
  // Missing Main keys: scale 0.1 after the limits, origin (0, 0).
  Put("cfg.ini", "[Main]\r\nBkColor=5\r\n");
  ASSERT_EQ(set_.ReadConfig(data_.m_configFile), 1);
  EXPECT_EQ(plot_.m_scale, 0.1);
  EXPECT_EQ(plot_.m_originX, 0);
}

// The menus of the frame: File, View, Zones, Setting Group, Tools, Help.
class MenuTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    tqv::machine::EnsureLayout();
    HMENU bar = CreateMenu();
    // With their letters, as the program's own menu has them.
    const char* titles[] = {"&File", "&View", "&Zones", "&Setting Group", "&Tools", "&Help"};
    for (int i = 0; i < 6; ++i) {
      HMENU popup = CreatePopupMenu();
      if (i == 0) {
        AppendMenuA(popup, MF_STRING, 57601, "&Open faults...");
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(popup, MF_STRING, 57603, "&Save Config");
      }
      if (i == 1) {
        HMENU cursors = CreatePopupMenu();
        AppendMenuA(cursors, MF_STRING, 4239, "&Resistance axis (R)");
        AppendMenuA(popup, MF_STRING, 4137, "&Fault points");
        AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(cursors), "&Cursors");
      }
      if (i == 2) {
        AppendMenuA(popup, MF_STRING, 4138, "&List of Zones...");
        AppendMenuA(popup, MF_STRING, 4140, "&Impedance");
      }
      if (i == 3) AppendMenuA(popup, MF_STRING, 4120, "Setting group 1");
      AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), titles[i]);
    }
    frame_ = CreateWindowExA(0, "Static", "Plotvane", 0, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
    SetMenu(frame_, bar);
    Host().mainWindow = frame_;
  }
  void TearDown() override {
    Host().mainWindow = nullptr;
    Host().textServer = nullptr;
    server_.Reset();
    DestroyWindow(frame_);
    DataTest::TearDown();
  }
  void StartTextServer() {
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILanguageServer, server_.PutVoid()), S_OK);
    std::string db =
        (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
    ASSERT_EQ(server_->OpenTextDatabase(tqv::com::Bstr::FromAnsi(db).Get()), S_OK);
    Host().textServer = server_.Get();
  }
  std::string Text(HMENU menu, int position) const {
    char buffer[128] = {};
    GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
    return buffer;
  }
  std::vector<std::string> Items(int menuPosition) const {
    HMENU menu = GetSubMenu(GetMenu(frame_), menuPosition);
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      items.push_back(std::to_string(GetMenuItemID(menu, i)) + " " + Text(menu, i));
    return items;
  }
  HWND frame_ = nullptr;
  tqv::com::ComPtr<ILanguageServer> server_;
};

TEST_F(MenuTest, FullLoadRebuildsSettingGroupAndZonesMenus) {
  ASSERT_EQ(data_.Load(1), 1);
  // Each item with a letter: a setting group's number, as the menu resource
  // marks "Setting group &1"; the fixed groups their own, the texts by
  // number having none; a further group the first letter free in the menu.
  EXPECT_EQ(Items(3), (std::vector<std::string>{"4120 Setting Group &1", "4121 Setting Group &2",
                                                "4122 Setting Group &3", "4123 Setting Group &4"}));
  EXPECT_EQ(Items(2), (std::vector<std::string>{"4138 &List of Zones...", "0 ", "4140 &ZM", "4141 &PHS", "4142 &GFC",
                                                "4143 Z&DIR", "0 ", "4144 &Both"}));
  // Rebuilding again replaces the group part rather than adding to it.
  ASSERT_EQ(set_.RebuildMenus(), 1);
  EXPECT_EQ(Items(2).size(), 8u);
  // No text server: the menu texts stay as the resource has them.
  EXPECT_EQ(Text(GetMenu(frame_), 0), "&File");
}

TEST_F(MenuTest, NewLanguageRetranslatesTheMenusAndTheSameDoesNothing) {
  StartTextServer();
  ASSERT_EQ(data_.Load(1), 1);  // "en" after no language: translated once
  HMENU bar = GetMenu(frame_);
  // The English texts by number carry no letters: each item keeps its own
  // (on the same word, or where the letter first stands in the new text).
  EXPECT_EQ(Text(bar, 0), "&File");
  EXPECT_EQ(Text(GetSubMenu(bar, 0), 0), "&Open faults..");
  EXPECT_EQ(Text(GetSubMenu(GetSubMenu(bar, 1), 1), 0), "&Resistance axis (R)");

  PutHandOver(Handing("de"));
  ASSERT_EQ(data_.Load(0), 1);
  EXPECT_EQ(Text(bar, 0), "&Datei");
  EXPECT_EQ(Text(bar, 5), "&Hilfe");
  EXPECT_EQ(Text(GetSubMenu(bar, 0), 0), tqv::text::Utf8ToAnsi("&Fehler öffnen.."));
  EXPECT_EQ(Text(GetSubMenu(bar, 0), 2), "&Save Config");  // 57603 has no menu part: kept
  EXPECT_EQ(Text(GetSubMenu(bar, 1), 1), "&Cursors");      // submenu id 5121 + 16: no text, kept
  EXPECT_EQ(Text(GetSubMenu(GetSubMenu(bar, 1), 1), 0), "&Resistanzachse (R)");
  EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 0), 57601u);

  ModifyMenuA(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(bar, 0)), "Mine");
  ASSERT_EQ(data_.Load(0), 1);  // the same language: nothing is translated
  EXPECT_EQ(Text(bar, 0), "Mine");
  // The Setting Group menu is rebuilt by the full load only.
  EXPECT_EQ(Text(GetSubMenu(bar, 3), 0), "Setting Group &1");
  ASSERT_EQ(data_.UpdateMenus(2), 1);
  EXPECT_EQ(Text(GetSubMenu(bar, 3), 0), "Parametersatz &1");
}

TEST_F(MenuTest, WithoutWindowOrMenu) {
  HMENU bar = GetMenu(frame_);
  SetMenu(frame_, nullptr);
  EXPECT_EQ(set_.RebuildMenus(), 2);
  EXPECT_EQ(data_.UpdateMenus(1), 0);
  SetMenu(frame_, bar);
  EXPECT_EQ(data_.UpdateMenus(1), 1);  // no text server: nothing to translate
  Host().mainWindow = nullptr;
  EXPECT_EQ(set_.RebuildMenus(), 1);
  EXPECT_EQ(data_.UpdateMenus(1), 0);
  // The own string table translates as the server would.
  TranslateMenu(bar, 0, kIdMenuFirst);
  EXPECT_EQ(Text(GetSubMenu(bar, 0), 0), "&Open faults..");
  EXPECT_EQ(Text(GetSubMenu(bar, 2), 0), "&List of zones...");
}

}  // namespace
}  // namespace hexmire::testing
