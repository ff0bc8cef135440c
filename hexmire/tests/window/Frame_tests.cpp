// The application and its frame: start, menus and their states, the tool
// bar and its tips, the status panes, activation, help and the registry.
#include <filesystem>
#include <map>

#include "app_fixture.h"
#include "platform/gdi/record.h"
#include "hexmire/Dialogs.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/Menus.h"
#include "hexmire/Resources.h"
#include "hexmire/tests/host_text_server.h"
#include "outside/langserver/text_database.h"
#include "platform/com/bstr.h"
#include "platform/fs/file_api.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"
#include "platform/text/mnemonic.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls.h"

namespace hexmire::testing {
namespace {

std::string PaneText(HWND status, int part) {
  char buf[256] = {};
  SendMessageA(status, SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buf));
  return buf;
}

UINT MenuState(HWND frame, UINT id) {
  HMENU bar = GetMenu(frame);
  for (int pos = 0; pos < GetMenuItemCount(bar); ++pos) {
    HMENU sub = GetSubMenu(bar, pos);
    SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), pos);
    for (int i = 0; i < GetMenuItemCount(sub); ++i) {
      if (HMENU inner = GetSubMenu(sub, i)) SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(inner), i);
    }
  }
  return GetMenuState(bar, id, MF_BYCOMMAND);
}

bool Checked(HWND frame, UINT id) { return (MenuState(frame, id) & MF_CHECKED) != 0; }
bool Grayed(HWND frame, UINT id) { return (MenuState(frame, id) & MF_GRAYED) != 0; }

TEST_F(AppTest, StartsWithTheFrameTheSampleTerminalAndItsMenus) {
  ASSERT_TRUE(Start());
  HWND frame = frame_->m_hWnd;
  EXPECT_EQ(FindWindowA("Afx:400000:0", "Plotvane"), frame);
  EXPECT_EQ(settings().m_module, "VKx700");
  EXPECT_EQ(app_->m_folder, kInstalled);
  EXPECT_EQ(app_->m_data.m_configFile, std::string(kInstalled) + "\\cfg.ini");
  EXPECT_EQ(app_->m_helpPath, std::string(kInstalled) + "\\Hexmire");
  // The Setting Group menu has one item per setting group, the Zones menu
  // the fixed groups and the groups of the zone configuration.
  HMENU bar = GetMenu(frame);
  HMENU groups = GetSubMenu(bar, kSettingGroupMenuPosition);
  EXPECT_EQ(GetMenuItemCount(groups), 4);
  std::vector<std::string> zones;
  HMENU zoneMenu = GetSubMenu(bar, kZonesMenuPosition);
  for (int i = 0; i < GetMenuItemCount(zoneMenu); ++i) {
    char text[64] = {};
    GetMenuStringA(zoneMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    zones.push_back(text);
  }
  // Every item has a letter: the configuration's groups the first one free in the menu.
  EXPECT_EQ(zones, (std::vector<std::string>{"&List of zones...", "", "&ZM", "&PHS", "&GFC", "Z&DIR", "", "Z&ones 1-3",
                                             "Zo&nes 4 and 5", "Lo&ad and power swing", "L&ine and high speed"}));
  // The page setup has the default printer's paper when there is one.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(AppTest, CommandStatesFollowTheModel) {
  ASSERT_TRUE(Start());
  HWND frame = frame_->m_hWnd;
  // per Loop / per Phase as a radio pair; Undo only with a zoom step.
  EXPECT_TRUE(Checked(frame, cmd::kPerLoop));
  EXPECT_FALSE(Checked(frame, cmd::kPerPhase));
  EXPECT_TRUE(Grayed(frame, cmd::kUndo));
  // Faults are loaded but not shown: the list is grayed until they are.
  EXPECT_FALSE(Grayed(frame, cmd::kFaultPoints));
  EXPECT_FALSE(Checked(frame, cmd::kFaultPoints));
  EXPECT_TRUE(Grayed(frame, cmd::kFaultsList));
  Command(cmd::kFaultPoints);
  EXPECT_TRUE(Checked(frame, cmd::kFaultPoints));
  EXPECT_FALSE(Grayed(frame, cmd::kFaultsList));
  // Group items: checked while shown; a group whose zones are all inactive
  // (zones 4 and 5 with zone 5 off still has zone 4; switch zone 4 off).
  Command(kIdGroupFirst);
  EXPECT_TRUE(Checked(frame, kIdGroupFirst));
  EXPECT_FALSE(Grayed(frame, kIdGroupFirst + 5));
  CParameter* zone4 = settings().FindParameter("22401");
  for (auto& v : zone4->m_groupValues) v = "0";
  settings().m_currentGroup = 0;
  zone4->m_value = "0";
  zone4->UpdateValue();
  settings().RecalculateZones();
  EXPECT_TRUE(Grayed(frame, kIdGroupFirst + 5));
  // The current setting group is checked.
  EXPECT_TRUE(Checked(frame, kIdSettingGroupFirst));
  EXPECT_FALSE(Checked(frame, kIdSettingGroupFirst + 1));
}

TEST_F(AppTest, PerLoopAndPerPhaseAreARadioPair) {
  ASSERT_TRUE(Start());
  // A mark drawn over the view stays its last drawing until it is painted.
  auto mark = [&] {
    HDC dc = GetDC(view_->m_hWnd);
    SetPixel(dc, 1, 1, RGB(1, 2, 3));
    ReleaseDC(view_->m_hWnd, dc);
  };
  auto marked = [&] { return tqv::ui::LastDrawing(view_->m_hWnd).size() == 1; };
  mark();
  Command(cmd::kPerLoop);  // already chosen: nothing changes, nothing is redrawn
  EXPECT_EQ(plot().m_displayFlags, kShowPhPh | kPerLoop);
  EXPECT_TRUE(marked());
  Command(cmd::kPerPhase);
  EXPECT_EQ(plot().m_displayFlags, kShowPhPh | kPerPhase);
  EXPECT_FALSE(marked());
  EXPECT_TRUE(Checked(frame_->m_hWnd, cmd::kPerPhase));
  EXPECT_FALSE(Checked(frame_->m_hWnd, cmd::kPerLoop));
  // Both loop kinds may be switched off.
  Command(cmd::kPhPh);
  EXPECT_EQ(plot().m_displayFlags & (kShowPhPh | kShowPhE), 0);
}

TEST_F(AppTest, ToolBarFollowsTheCommandsAndItsTipsAreCutAt80) {
  ASSERT_TRUE(Start());
  HWND toolbar = frame_->ToolBar();
  app_->OnIdle();
  EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, cmd::kUndo, 0));
  EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONCHECKED, cmd::kPerLoop, 0));
  ASSERT_TRUE(automation::ClickToolbarButton(toolbar, kIdGroupFirst));
  EXPECT_EQ(plot().m_groupShown[0], 1);
  EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONCHECKED, kIdGroupFirst, 0));
  EXPECT_EQ(automation::ToolTipText(toolbar, cmd::kFullPlot), "Full plot");
  EXPECT_EQ(automation::ToolTipText(toolbar, cmd::kRCursors), "R Cursors");
  EXPECT_EQ(frame_->GetMessageString(cmd::kRCursors), "Resistance axis (R)");
  // A tip longer than 80 characters (from the text server) is cut at 80.
  tqv::langserver::LanguageTexts en{"en", "English", {{long(cmd::kFullPlot), "prompt\\n" + std::string(100, 'x') + "\\nmenu"}}};
  std::string db = (machine_.driveC() / "long.db").string();
  tqv::langserver::WriteTextDatabase({en}, db);
  HostTextServer server;
  ASSERT_NO_FATAL_FAILURE(server.Open(db));
  EXPECT_EQ(automation::ToolTipText(toolbar, cmd::kFullPlot), std::string(80, 'x'));
}

TEST_F(AppTest, StatusPanesShowModuleUnitCoordinatesAndTime) {
  ASSERT_TRUE(Start());
  HWND status = frame_->StatusBar();
  app_->OnIdle();
  EXPECT_EQ(PaneText(status, 1), "VKx700");
  EXPECT_EQ(PaneText(status, 2), "Ohms/Loop");
  EXPECT_EQ(PaneText(status, 4).size(), 8u);  // HH:MM:SS
  SetView(10, 100, 100);
  automation::MouseMove(view_->m_hWnd, POINT{125, 80});
  app_->OnIdle();
  EXPECT_EQ(PaneText(status, 3), "(2.50,2.00)");
  Command(cmd::kPerPhase);
  app_->OnIdle();
  EXPECT_EQ(PaneText(status, 2), "Ohms/Phase");
  // A status text stays until its timer ends it.
  frame_->SetStatusText("Figure created");
  EXPECT_EQ(PaneText(status, 0), "Figure created");
  SendMessageA(frame_->m_hWnd, WM_TIMER, 2, 0);
  EXPECT_EQ(PaneText(status, 0), "Ready");
}

TEST_F(AppTest, ActivationReReadsTheHandOverUnlessNothingWasLoaded) {
  ASSERT_TRUE(Start());
  ShowGroups({0});
  // The client rewrites the file in its update form: zone 1 reaches further.
  HandOver update;
  update.StandardHeader("VKx700", 4, 0).Value("221", "22102", HandOver::Update({"24"}));
  WriteHandOver(update.Text());
  const CFigure* zone1 = plot().m_figures.FindByName("ZM1\t9");
  SendMessageA(frame_->m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
  double top = 0;
  for (int i = 0; i < zone1->m_world.GetSize(); ++i) top = std::max(top, zone1->m_world.GetAt(i)->y);
  EXPECT_NEAR(top, 24, 1e-9);
  EXPECT_EQ(frame_->StatusText(), "Configuration files read");
  // Deactivation reads nothing.
  WriteHandOver("not a hand-over");
  SendMessageA(frame_->m_hWnd, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_TRUE(Boxes().empty());
  // A changed module: text 4240, and loading goes on.
  HandOver other;
  other.StandardHeader("VKx800", 4, 0);
  WriteHandOver(other.Text());
  automation::AnswerByText(GetText(text::kModuleChanged), IDOK);
  SendMessageA(frame_->m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(Boxes().back(), GetText(text::kModuleChanged));
}

TEST_F(AppTest, ActivationBeforeAnythingWasLoadedReadsNothing) {
  app_ = std::make_unique<TestApp>();
  CMainFrame frame;
  ASSERT_TRUE(frame.CreateFrame("Plotvane"));
  // No hand-over file at all: a read would fail with text 4169.
  std::filesystem::remove(Installed() / "QMTparam.ini");
  SendMessageA(frame.m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
  automation::Pump();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(frame.StatusText().empty());
  DestroyWindow(frame.m_hWnd);
}

TEST_F(AppTest, AHandOverFromBeforeTheHandOverTimeEndsTheStart) {
  // 2000-10-10 10:10:10 local time is refused; a second later is taken.
  FILETIME utc = HandOverGateTime();
  std::string path = std::string(kInstalled) + "\\QMTparam.ini";
  ASSERT_TRUE(tqv::fs::SetFileTime(path, nullptr, nullptr, &utc));
  automation::AnswerByText("Error reading configuration files", IDOK);
  EXPECT_FALSE(Start());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error reading configuration files"});
}

TEST_F(AppTest, ASecondStartBringsTheFirstForwardAndEnds) {
  ASSERT_TRUE(Start());
  HWND other = CreateWindowExA(0, "Static", "Client", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  TestApp second;
  EXPECT_FALSE(second.InitInstance());
  EXPECT_EQ(GetForegroundWindow(), frame_->m_hWnd);
  EXPECT_EQ(second.Frame(), nullptr);
  DestroyWindow(other);
}

TEST_F(AppTest, TheRegistryKeyIsReadWithoutWriteRights) {
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, kHexmireKey, true), 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->m_folder, kInstalled);
  CRegReader reader;
  EXPECT_FALSE(reader.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Missing"));
  std::string untouched = "kept";
  EXPECT_NE(reader.QueryString("Hexmirepath", untouched), 0);
  EXPECT_EQ(untouched, "kept");
}

TEST_F(AppTest, HelpOpensTheLanguagesFileOrSaysThereIsNone) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->HelpFileName(), std::string(kInstalled) + "\\Hexmire_help_en.chm");
  // No viewer on this machine: text 4237.
  tqv::testing::WriteFile(Installed() / "Hexmire_help_en.chm", "help");
  automation::AnswerByText("No help found", IDOK);
  Command(cmd::kHelp);
  EXPECT_EQ(Boxes().back(), "No help found");
  std::vector<automation::Shown> help;
  for (const auto& s : automation::Transcript())
    if (s.kind == "Help") help.push_back(s);
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].caption, std::string(kInstalled) + "\\Hexmire_help_en.chm");
  EXPECT_EQ(help[0].text, "HH_DISPLAY_INDEX");
  // A language that is no plain code finds no help and asks for no file.
  for (const char* code : {"..\\..\\x", "en/de", "", "e n"}) {
    settings().m_language = code;
    EXPECT_EQ(app_->HelpFileName(), "") << code;
    automation::AnswerByText("No help found", IDOK);
    app_->WinHelp();
  }
  int calls = 0;
  for (const auto& s : automation::Transcript()) calls += s.kind == "Help";
  EXPECT_EQ(calls, 1);
  settings().m_language = "de-CH_2";
  EXPECT_EQ(app_->HelpFileName(), std::string(kInstalled) + "\\Hexmire_help_de-CH_2.chm");
}

TEST_F(AppTest, AboutShowsTheVersionFromTheRegistry) {
  ASSERT_TRUE(Start());
  std::string version;
  automation::OnNextDialog([&](HWND dialog) {
    version = ItemText(dialog, 1027);
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "About Hexmire...");
    EXPECT_EQ(ItemText(dialog, 1026), "Version");
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  Command(cmd::kAbout);
  CRegReader key;
  ASSERT_TRUE(key.Open(kHexmireKey));
  std::string v, r;
  key.QueryString("CurrentVersion", v);
  key.QueryString("CurrentRevision", r);
  EXPECT_EQ(version, v + " - " + r);
}

}  // namespace
}  // namespace hexmire::testing

namespace hexmire::testing {
namespace {

TEST_F(AppTest, ConfigurationFaultsSettingGroupsAndBars) {
  ASSERT_TRUE(Start());
  // Save Config keeps the view; Open Config brings it back.
  SetView(7.5, 123, 234);
  Command(kIdGroupFirst + 1);
  Command(cmd::kSaveConfig);
  EXPECT_TRUE(std::filesystem::exists(Installed() / "cfg.ini"));
  SetView(2, 10, 10);
  Command(kIdGroupFirst + 1);
  Command(cmd::kOpenConfig);
  EXPECT_DOUBLE_EQ(plot().m_scale, 7.5);
  EXPECT_NEAR(plot().m_originX, 123, 1);  // within a pixel: R is kept as "%g" of -origin / scale
  EXPECT_EQ(plot().m_zoneSelected[settings().FindZone("PHS")->m_index], 1);
  // Open faults: the chosen file's faults, shown at once.
  tqv::testing::WriteFile(machine_.driveC() / "Faults" / "mine.ini",
                          "[Faults]\r\nOne=10\t0\t10\t-120\t10\t120\t1\t-75\t1\t165\t1\t45\r\n");
  automation::AnswerOpenFile("C:\\Faults\\mine.ini");
  Command(cmd::kOpenFaults);
  ASSERT_EQ(plot().m_faults.GetSize(), 1);
  EXPECT_EQ(plot().m_faults.GetAt(0)->m_name, "One");
  EXPECT_EQ(plot().m_faultsShown, 1);
  EXPECT_EQ(Host().fileDialogOpen, 0);
  // Another setting group re-reads the hand-over with that group's values.
  Command(kIdSettingGroupFirst + 2);
  EXPECT_EQ(settings().m_currentGroup, 2);
  // The bars can be switched off; the plot takes their room.
  RECT before;
  GetWindowRect(frame_->Splitter()->m_hWnd, &before);
  Command(cmd::kToolBar);
  Command(cmd::kStatusBar);
  RECT after;
  GetWindowRect(frame_->Splitter()->m_hWnd, &after);
  EXPECT_LT(after.top, before.top);
  EXPECT_GT(after.bottom, before.bottom);
  // Exit closes the frame.
  Command(cmd::kExit);
  EXPECT_FALSE(IsWindow(frame_->m_hWnd));
}

}  // namespace
}  // namespace hexmire::testing

namespace hexmire::testing {
namespace {

// Each entry of the menu and its submenus: "text" when it has no letter,
// "text (X twice)" when its letter is another entry's of the same menu.
void CheckLetters(HMENU menu, std::vector<std::string>* problems) {
  std::map<char, std::string> seen;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (!*text) continue;  // a separator
    char letter = tqv::text::MnemonicLetter(text);
    if (!letter) problems->push_back(std::string(text) + " (no letter)");
    else if (!seen.emplace(letter, text).second) problems->push_back(std::string(text) + " (" + letter + " twice)");
    if (HMENU sub = GetSubMenu(menu, i)) CheckLetters(sub, problems);
  }
}

TEST(HexmireMenuLetters, EveryMenuAndEntryHasALetterOfItsOwnInEnglishAndGerman) {
  tqv::testing::FreshMachine machine;
  HostTextServer server;
  ASSERT_NO_FATAL_FAILURE(server.Open(BuiltTextDatabase()));
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    ASSERT_EQ(server->SetLanguage(tqv::com::Bstr::FromAnsi(language).Get()), S_OK);
    HMENU bar = BuildMainMenu();
    TranslateMenu(bar, 0, kIdMenuFirst);
    std::vector<std::string> problems;
    CheckLetters(bar, &problems);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    DestroyMenu(bar);
  }
}

}  // namespace
}  // namespace hexmire::testing
