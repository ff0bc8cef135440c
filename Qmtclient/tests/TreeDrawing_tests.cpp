// The element tree and the parameter rows of the window in this process:
// nodes loaded on first use, placeholders, rows with their setting group,
// edits re-applied, the node events' On-line commands, the tree redrawn
// after 1011, and an element the caller names opened down from the root.
#include "Qmtclient/tests/window_fixture.h"

namespace {

using namespace qmt::testing;
using qmt::CQmtDialog;

TEST(SettingClassTest, AClassIsASettingClassWhenItOccursInTheList) {
  const struct {
    const char16_t* cls;
    bool setting;
  } cases[] = {{u"A", true},  {u"JK", true}, {u"ACJKLPTUV", true}, {u"V", true}, {u"AB", false},
               {u"B", false}, {u"", false},  {u"a", false},         {u"AC ", false}};
  for (const auto& c : cases) EXPECT_EQ(CQmtDialog::IsSettingClass(c.cls), c.setting) << Bstr(c.cls).Ansi();
}

TEST_F(WindowTest, NodesAreLoadedOnceAndPlaceholdersGiveWayToTheirChildren) {
  ASSERT_EQ(RunWindow([&](HWND) {
              EXPECT_EQ(TreePaths(), (std::vector<std::string>{"Terminal 7", "Terminal 7\\Terminal configuration",
                                                               "Terminal 7\\Terminal configuration\\",
                                                               "Terminal 7\\Distance protection",
                                                               "Terminal 7\\Distance protection\\"}))
                  << "sub-level children of the root show an unnamed placeholder";
              EXPECT_EQ(Dialog().ElementInfo().ElementID(), u"T1");
              EXPECT_EQ(Count("SelectData 6 T1 1"), 1u) << "the root's set-up; it is never loaded as a node";

              // Opening Distance protection on the way to General loads it once.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              EXPECT_EQ(Count("SelectData 4 200 1"), 1u);
              EXPECT_EQ(Count("SelectData 6 210 1"), 1u) << "loaded for the rows and reused for the box";
              EXPECT_EQ(VisibleRows(), 2);
              const auto paths = TreePaths();
              EXPECT_EQ(std::count(paths.begin(), paths.end(), "Terminal 7\\Distance protection\\"), 0)
                  << "the placeholder is gone";
              EXPECT_NE(std::find(paths.begin(), paths.end(), "Terminal 7\\Distance protection\\Zones\\"), paths.end());
              // Node images: folders, setting documents (A, JK) and documents (AB).
              for (const char* line : {"Node 220 added with info 200\r\nZones\r\nClsdFold\r\nOpenFold",
                                       "Node 210 added with info 200\r\nGeneral\r\nSDoc\r\nSelSDoc",
                                       "Node 230 added with info 200\r\nTeleprotection\r\nDoc\r\nSelDoc"}) {
                EXPECT_EQ(CountInLog(line), 1u) << line;
              }

              // A drawn parent shows the list of its children; nothing is fetched again.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection"));
              EXPECT_EQ(Count("SelectData 4 200 1"), 1u);
              HWND list = automation::FindByClass(window_, "SysListView32");
              ASSERT_TRUE(IsWindowVisible(list));
              EXPECT_EQ(automation::Items(list).size(), 3u);
              EXPECT_EQ(VisibleRows(), 0);
              EXPECT_EQ(Dialog().ElementInfo().ElementID(), u"200");
              EXPECT_EQ(Bstr(Dialog().ElementInfo().GetElementPath()).Ansi(), "Terminal 7\\Distance protection");
            }),
            S_OK);
}

TEST_F(WindowTest, RowsCarryTheSettingGroupAndEditsComeBackOnlyInTheirGroup) {
  ASSERT_EQ(RunWindow([&](HWND) {
              // Field 10: the current group (1) for a per-group element, 0 for another.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              EXPECT_EQ(CountInLog("Parameter 2101 added with info Line length\r\n\r\nLine length\r\n0 - 1000\r\n0.1\r\n"
                                   "RE\r\nRW\r\n\r\n\r\n50.0\t51.0\t\r\n1"),
                        1u);
              ASSERT_TRUE(Select("Terminal 7\\Terminal configuration\\Identification"));
              EXPECT_EQ(CountInLog("Parameter 1104 added with info Serial number"), 1u);
              EXPECT_NE(LogText().find("17\t\r\n0"), std::string::npos);

              // An edit in group 1 of General, then the rows drawn for group 0 and again for 1.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              HWND box = ValueBox("51.0");
              ASSERT_NE(box, nullptr);
              SetWindowTextA(box, "42.5");
              ASSERT_EQ((*Dialog().ChangedValues())[u"2101"], (std::map<int, std::u16string>{{1, u"42.5"}}));
              Dialog().InstanceInfo().SetCurrentSettingGroup(0);
              Dialog().OnViewRefresh();
              EXPECT_EQ(ValueBox("42.5"), nullptr) << "group 0 shows its own value";
              EXPECT_NE(ValueBox("50.0"), nullptr);
              Dialog().InstanceInfo().SetCurrentSettingGroup(1);
              Dialog().OnViewRefresh();
              EXPECT_NE(ValueBox("42.5"), nullptr) << "the edit comes back in its group";
              EXPECT_EQ(CountInLog("Drawparameters:\tParameter 2101 was changed to 42.5"), 1u);
              // The same parameter edited twice in one group keeps the last value.
              SetWindowTextA(ValueBox("42.5"), "43");
              EXPECT_EQ((*Dialog().ChangedValues())[u"2101"], (std::map<int, std::u16string>{{1, u"43.0"}}));
              Dialog().ChangedValues()->clear();
            }),
            S_OK);
}

TEST_F(WindowTest, NodeEventsSetTheOnlineCommandsForTheNodeAndTheLevel) {
  auto readSelection = [&] {
    return std::make_pair(!Grayed(qmt::ID_ONLINE_READ_SELECTION), ButtonState(qmt::ID_ONLINE_READ_SELECTION));
  };
  auto writeSelection = [&] {
    return std::make_pair(!Grayed(qmt::ID_ONLINE_WRITE_SELECTION), ButtonState(qmt::ID_ONLINE_WRITE_SELECTION));
  };
  const auto enabled = std::make_pair(true, int(TBSTATE_ENABLED));
  const auto indeterminate = std::make_pair(false, int(TBSTATE_INDETERMINATE));
  ASSERT_EQ(RunWindow([&](HWND) {
              // The instance node (shown first).
              EXPECT_FALSE(Grayed(qmt::ID_ONLINE_READ_ALL));
              EXPECT_FALSE(Grayed(qmt::ID_ONLINE_WRITE_ALL));
              EXPECT_EQ(readSelection(), indeterminate);
              EXPECT_EQ(writeSelection(), indeterminate);
              // An element with writable rows, and one with read-only rows.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              EXPECT_TRUE(Grayed(qmt::ID_ONLINE_READ_ALL));
              EXPECT_TRUE(Grayed(qmt::ID_ONLINE_WRITE_ALL));
              EXPECT_EQ(readSelection(), enabled);
              EXPECT_EQ(writeSelection(), enabled);
              ASSERT_TRUE(Select("Terminal 7\\Terminal configuration\\Identification"));
              EXPECT_EQ(writeSelection(), indeterminate) << "no writable parameter";
              // Expanding allows a selection write whatever the rows hold.
              Dialog().OnNodeExpandQmtviewctl(u"Terminal 7\\Terminal configuration\\Identification", u"110");
              EXPECT_EQ(writeSelection(), enabled);
            }),
            S_OK);
  // Level 2: Write All keeps its state on the instance node, a selection is never written.
  CReg base;
  base.Open(kBaseKey);
  base.SetDWORD(2, "Level");
  ASSERT_EQ(RunWindow([&](HWND) {
              EXPECT_TRUE(Grayed(qmt::ID_ONLINE_WRITE_ALL));
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              EXPECT_EQ(writeSelection(), indeterminate);
              Dialog().OnNodeExpandQmtviewctl(u"Terminal 7\\Distance protection\\General", u"210");
              EXPECT_EQ(writeSelection(), indeterminate);
            }),
            S_OK);
}

TEST_F(WindowTest, TheSettingGroupBoxFollowsTheElementsSettingGroupFlag) {
  ASSERT_EQ(RunWindow([&](HWND) {
              HWND combo = GetDlgItem(ToolBar(), qmt::ID_TOOLBAR_COMBO);
              ASSERT_NE(combo, nullptr);
              EXPECT_FALSE(IsWindowEnabled(combo)) << "the instance has no setting groups of its own";
              // Class AB with the flag 1 (its class contains A): box and View Setting Group enabled.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\Teleprotection"));
              EXPECT_TRUE(IsWindowEnabled(combo));
              EXPECT_FALSE(Grayed(qmt::ID_VIEW_SETTINGGROUP));
              EXPECT_FALSE(Grayed(qmt::ID_EDIT_COPYSETTINGS));
              ASSERT_TRUE(Select("Terminal 7\\Terminal configuration\\Identification"));
              EXPECT_FALSE(IsWindowEnabled(combo));
              EXPECT_TRUE(Grayed(qmt::ID_VIEW_SETTINGGROUP));
              EXPECT_TRUE(Grayed(qmt::ID_EDIT_COPYSETTINGS));
            }),
            S_OK);
}

TEST_F(WindowTest, TheTreeIsRedrawnOnlyFor1011) {
  ASSERT_EQ(RunWindow([&](HWND) {
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\Zones\\Zone 1"));
              const size_t before = TreePaths().size();
              for (HRESULT code : {HRESULT(0), HRESULT(-5), HRESULT(1012)}) {
                EXPECT_EQ(Dialog().ClearAndRedrawTree(code), code);
                EXPECT_EQ(TreePaths().size(), before);
              }
              EXPECT_EQ(Dialog().ClearAndRedrawTree(1011), S_OK);
              EXPECT_EQ(TreePaths(), (std::vector<std::string>{"Terminal 7", "Terminal 7\\Terminal configuration",
                                                               "Terminal 7\\Terminal configuration\\",
                                                               "Terminal 7\\Distance protection",
                                                               "Terminal 7\\Distance protection\\"}));
              EXPECT_EQ(*Dialog().DrawnNodes(), std::vector<std::u16string>{u"T1"});
              EXPECT_EQ(Dialog().ElementInfo().ElementID(), u"T1");
              EXPECT_TRUE(IsWindowVisible(automation::FindByClass(window_, "SysListView32")))
                  << "the root's children are shown";
              // A failing module: its box, and the code.
              Script().failures["SelectData"] = E_FAIL;
              automation::AnswerMessageBox(IDOK);
              EXPECT_EQ(Dialog().ClearAndRedrawTree(1011), E_FAIL);
              Script().failures.clear();
            }),
            S_OK);
}

TEST_F(WindowTest, AnElementTheCallerNamesIsOpenedFromTheRoot) {
  Script().locations["221"] = "221\nTerminal 7\\Distance protection\\Zones\\Zone 1\n0\t200\t220\t\n";
  ASSERT_EQ(RunWindow(
                [&](HWND) {
                  EXPECT_EQ(Dialog().ElementInfo().ElementID(), u"221");
                  EXPECT_EQ(VisibleRows(), 1);
                  const auto paths = TreePaths();
                  EXPECT_NE(std::find(paths.begin(), paths.end(), "Terminal 7\\Distance protection\\Zones\\Zone 1"),
                            paths.end());
                  EXPECT_EQ(Count("SelectData 4 0 1"), 0u) << "the top element is the root";
                  EXPECT_EQ(Count("SelectData 4 200 1"), 1u);
                  EXPECT_EQ(Count("SelectData 4 220 1"), 1u);
                },
                u"221"),
            S_OK);
}

}  // namespace
