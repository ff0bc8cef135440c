// The parameter setting window of a real Open, driven from this process as
// a person would: the terminal's tree and rows, File Save through the
// module into the value file, the installation level, the bars, the save
// question, the remembered placement and the German texts.
#include "client_window_fixture.h"
#include "outside/langserver/text_database.h"
#include "platform/fs/path.h"

namespace {

using namespace qmtclient_process;

TEST_F(ClientWindowTest, TheWindowShowsTheTerminalAndLoadsEachNodeOnce) {
  OpenWindow();
  // The instance "T7" takes the terminal's name from the caller's path.
  const auto tree = Column(kTree);
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0], "Terminal 7");
  EXPECT_NE(std::find(tree.begin(), tree.end(), "Terminal 7\\Distance protection\\"), tree.end())
      << "an element without loaded children shows a placeholder";
  EXPECT_EQ(ui_.Text(Window(), ControlRef::Id(kChildList)).value, "Element\tDescription")
      << "the view's titles come from the text server";

  // A leaf shows its rows; the way there loaded Distance protection.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  EXPECT_GT(VisibleRows(), 10);
  EXPECT_FALSE(Child(kChildList)->visible);
  auto after = Column(kTree);
  EXPECT_EQ(std::find(after.begin(), after.end(), "Terminal 7\\Distance protection\\"), after.end())
      << "the placeholder gave way to the children";
  EXPECT_NE(std::find(after.begin(), after.end(), "Terminal 7\\Distance protection\\Zones\\"), after.end());
  const std::string rows = (machine_.root() / "general.png").string();
  ASSERT_TRUE(ui_.Snapshot(Window(), rows).ok());
  EXPECT_EQ(tqv::testing::ReadFile(rows).substr(0, 4), "\x89PNG");

  // A drawn parent shows the list of its children and is not loaded again.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection")).ok());
  EXPECT_TRUE(Child(kChildList)->visible);
  EXPECT_EQ(Column(kChildList),
            (std::vector<std::string>{"General", "Zones", "Teleprotection", "Switch onto fault"}));
  EXPECT_EQ(VisibleRows(), 0);
  EXPECT_EQ(CountInLog("OnNodeExpandQmtviewctl:\tLoads node 200"), 1u);
  EXPECT_EQ(CountInLog("Loads node 210"), 1u);

  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
  EXPECT_FALSE(WindowOpen());
}

TEST_F(ClientWindowTest, EditsSavedWithCtrlSReachTheModuleAndTheValueFile) {
  OpenWindow();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  EnterValue("50.0", "42.5");  // Line length
  EnterValue("80", "75");      // Line angle
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  auto saved = SavedStorages();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (std::map<std::string, std::string>{
                          {"Contains", "2102-0\n2103-0\n"}, {"2102-0", "42.5"}, {"2103-0", "75"}}));
  EXPECT_EQ(ValueLine("2102"), "2102\t42.5\t50.0\t50.0\t50.0");
  EXPECT_EQ(ValueLine("2103"), "2103\t75\t80\t80\t80");
  const DWORD pid = Pid();
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
  for (const auto& shown : ui_.Transcript(pid).value) EXPECT_NE(shown.caption, "QMT") << "nothing was left to ask";
}

TEST_F(ClientWindowTest, BelowLevelThreeTheEditingCommandsAreWithheld) {
  CReg base;
  ASSERT_EQ(base.Open(std::string(kQmtKey) + "\\QmtBase"), 0);
  ASSERT_EQ(base.SetDWORD(2, "Level"), 0);
  OpenWindow();
  const DWORD pid = Pid();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  // Compress, Decompress, both template commands, Copy Settings, both writes and Save.
  for (UINT id : {32769u, 32770u, 32771u, 32772u, 32775u, 32784u, 32783u, 57603u})
    EXPECT_EQ(ui_.MenuCommand(Window(), id).status, Status::kRefused) << id;
  // Save and Write Selection on the tool bar.
  for (int id : {57603, 32784}) EXPECT_EQ(ui_.Click(Window(), ControlRef::Id(id)).status, Status::kRefused) << id;
  EXPECT_EQ(CountInLog("OnFileSave:"), 0u);
  // The keys: Ctrl+S saves nothing, Ctrl+W is taken without a write, Enter
  // and Escape leave the window open.
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S Ctrl+W Enter Escape").ok());
  EXPECT_TRUE(WindowOpen());
  EXPECT_EQ(CountInLog("OnFileSave:"), 0u);
  for (const auto& shown : ui_.Transcript(pid).value) EXPECT_NE(shown.kind, "MessageBox") << shown.text;
  EXPECT_EQ(ui_.Text(Window(), ControlRef::Id(kStatusBar)).value, "");
  EXPECT_EQ(Column(kStatusBar)[2], "Installation level:  2");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientWindowTest, ThePlacementIsRememberedAndTheSaveQuestionCanKeepTheWindow) {
  // A first start: 0,0 and 800 by 600 with the tool bar; Setup left out of the On-line menu.
  OpenWindow(nullptr, 0);
  const DWORD pid = Pid();
  const RECT first = ui_.Describe(Window()).value.rect;
  EXPECT_EQ((std::vector<long>{first.left, first.top, first.right, first.bottom}), (std::vector<long>{0, 0, 800, 600}));
  EXPECT_TRUE(Child(kToolBar)->visible);
  const int frame = (first.right - first.left) - (Child(kStatusBar)->rect.right - Child(kStatusBar)->rect.left);
  EXPECT_EQ(ui_.Menu(Window(), "On-line|Setup...").status, Status::kNoSuch);
  EXPECT_TRUE(ui_.Menu(Window(), "On-line|Read Options").ok()) << "the sample terminal has options";
  // The tool tip of Read Selection is text 32982.
  std::vector<std::string> tips = Column(kToolBar, 1);
  ASSERT_EQ(tips.size(), 7u);
  EXPECT_EQ(tips[3], "Read selection from terminal");

  // Closing with an edit asks; Cancel keeps the window, No closes it.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  EnterValue("50.0", "42.5");
  ASSERT_TRUE(ui_.AnswerButton(pid, "QMT", tqv::ui::remote::ButtonId("Cancel")).ok());
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_TRUE(WindowOpen());
  std::vector<std::string> asked;
  for (const auto& shown : ui_.Transcript(pid).value)
    if (shown.caption == "QMT") asked.push_back(shown.text + "|" + shown.answer);
  EXPECT_EQ(asked, std::vector<std::string>{"Save changes to Terminal 7|Cancel"});
  ASSERT_TRUE(ui_.AnswerButton(pid, "QMT", tqv::ui::remote::ButtonId("No")).ok());
  PostMessageA(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(OpenResult(), S_OK);
  EXPECT_EQ(ValueLine("2102"), "2102\t50.0\t50.0\t50.0\t50.0") << "No saves nothing";
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\QmtBase", "DlgCoords"), "0;800;0;600;");

  // The next window takes a remembered rectangle and tool bar state; the
  // long tip of Save is cut for the ANSI tool tip.
  CReg base;
  ASSERT_EQ(base.Open(std::string(kQmtKey) + "\\QmtBase"), 0);
  const std::string coords = "10;" + std::to_string(10 + 1140 + frame) + ";20;620;";
  base.SetString(coords, "DlgCoords");
  base.SetDWORD(0, "ToolbarStatus");
  std::string database;
  base.QueryString(database, "ResourceDbPath");
  auto languages = tqv::langserver::ReadTextDatabase(database);
  for (auto& l : languages)
    if (l.code == "en") l.texts[57803] = std::string(100, 's');
  tqv::langserver::WriteTextDatabase(languages, database);
  OpenWindow();
  const RECT second = ui_.Describe(Window()).value.rect;
  EXPECT_EQ((std::vector<long>{second.left, second.right, second.top, second.bottom}),
            (std::vector<long>{10, 10 + 1140 + frame, 20, 620}));
  EXPECT_FALSE(Child(kToolBar)->visible);
  EXPECT_EQ(Child(203)->rect.top, Child(kToolBar)->rect.top) << "the view takes the tool bar's place";
  EXPECT_EQ(Column(kStatusBar, 1),
            (std::vector<std::string>{"100", "50", "160", "50", "160", "220", "20", "220", "180"}));
  EXPECT_EQ(Column(kToolBar, 1)[0], std::string(79, 's'));
  // Closed while maximised: the rectangle saved before stays.
  PostMessageA(window_, WM_SYSCOMMAND, 0xF030 /* SC_MAXIMIZE */, 0);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\QmtBase", "DlgCoords"), coords);
  DWORD toolbar = 8;
  base.QueryDWORD(toolbar, "ToolbarStatus");
  EXPECT_EQ(toolbar, 0u);
}

TEST_F(ClientWindowTest, GermanSwitchesTheMenusAndTheTitles) {
  OpenWindow("de");
  EXPECT_EQ(ui_.Text(Window(), ControlRef::Id(kChildList)).value, "Element\tBeschreibung");
  EXPECT_EQ(Column(kToolBar, 1)[3], "Auswahl vom Ger\xE4t lesen");
  bool label = false;
  for (const auto& c : ui_.Children(Window()).value) label = label || c.text == "Parametersatz:";
  EXPECT_TRUE(label) << "the tool bar's label before the setting-group box";
  EXPECT_EQ(ui_.Menu(Window(), "File|Exit").status, Status::kNoSuch);
  ASSERT_TRUE(ui_.Menu(Window(), "Datei|Beenden").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
