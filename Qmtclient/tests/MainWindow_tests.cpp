// The window's set-up and its frame in this process: what the installation
// level withholds, the On-line menu, Ampere Level, the tool bar and its tips,
// the status bar's panes, the keys seen first, the view control's errors and
// the language change.
#include "Qmtclient/tests/window_fixture.h"
#include "platform/registry/registry.h"
#include "platform/ui/model.h"
#include "platform/ui/snapshot.h"

namespace {

using namespace qmt::testing;

constexpr UINT kWithheld[] = {qmt::ID_FILE_COMPRESS,      qmt::ID_FILE_DECOMPRESS,        qmt::ID_FILE_TEMPLATE_SAVE,
                              qmt::ID_FILE_TEMPLATE_OPEN, qmt::ID_EDIT_COPYSETTINGS,     qmt::ID_ONLINE_WRITE_SELECTION,
                              qmt::ID_ONLINE_WRITE_ALL,   qmt::ID_FILE_SAVE};

// The cases run in order against one registry, and each prepare starts from what the one before
// left behind. The third case locks the key, and the fourth must unlock it before it can delete
// Level. restricted is the expected gray state of every kWithheld command. boxes lists the message
// boxes expected, in order. status is the text expected in status pane 2.
TEST_F(WindowTest, TheInstallationLevelDecidesWhatIsWithheld) {
  const struct Case {
    const char* name;
    std::function<void()> prepare;
    bool restricted;
    std::vector<std::string> boxes;
    std::string status;
  } cases[] = {
      {"level 3", [] {}, false, {}, "Installation level:  3"},
      {"level 2",
       [] {
         CReg base;
         base.Open(kBaseKey);
         // Level 2 is the restricted case: every withheld command is expected grayed, and the Save
         // button indeterminate.
         base.SetDWORD(2, "Level");
       },
       true, {}, "Installation level:  2"},
      {"a user who may not write the key",
       [] {
         CReg base;
         base.Open(kBaseKey);
         base.SetDWORD(3, "Level");
         // Level is written as 3 before the key is made read-only, so the window still reads 3.
         // The case expects no restriction and no box, so a key the user may not write does not by
         // itself withhold anything.
         ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, kBaseKey, true), 0);
       },
       false, {}, "Installation level:  3"},
      {"no level",
       [] {
         // The previous case left the key read-only, so it is unlocked here before DeleteValue
         // runs. The result of this call is not asserted.
         tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, kBaseKey, false);
         CReg base;
         base.Open(kBaseKey);
         // With Level gone the window is expected to show one error box with code -99998, leave
         // pane 2 empty and withhold nothing.
         base.DeleteValue("Level");
       },
       false, {"QmtClient Error|Source Component: QmtClient\nSource IID:       {00000000-0000-0000-0000-000000000000}\n"
               "Error Code:       -99998\nDescription:      Registry entries for this application is corrupt."},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    automation::Begin();
    // One IDOK is queued for each expected box before the window runs, so every modal box the
    // window raises is answered and RunWindow can return.
    for (size_t i = 0; i < c.boxes.size(); ++i) automation::AnswerMessageBox(IDOK);
    ASSERT_EQ(RunWindow([&](HWND) {
                for (UINT id : kWithheld) {
                  // Write Selection is grayed on the instance node anyway.
                  if (id != qmt::ID_ONLINE_WRITE_SELECTION) {
                    // The id is streamed into the failure message so a mismatch names the command
                    // that broke.
                    EXPECT_EQ(Grayed(id), c.restricted) << id;
                  }
                }
                // Whatever the level, the Write Selection menu item is grayed and its button
                // indeterminate.
                EXPECT_TRUE(Grayed(qmt::ID_ONLINE_WRITE_SELECTION));
                EXPECT_EQ(ButtonState(qmt::ID_FILE_SAVE) == TBSTATE_INDETERMINATE, c.restricted);
                EXPECT_EQ(ButtonState(qmt::ID_ONLINE_WRITE_SELECTION), TBSTATE_INDETERMINATE);
                // Save Latest Read is expected grayed in every case, restricted or not.
                EXPECT_TRUE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
                EXPECT_EQ(Dialog().StatusBar().PaneText(2), c.status);
              }),
              S_OK);
    // Boxes is read after RunWindow returns, so it holds every box raised while the window was up.
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(WindowTest, KeysAreSeenBeforeTheDialogKeys) {
  CReg base;
  base.Open(kBaseKey);
  base.SetDWORD(2, "Level");
  // Level 2 lets the last check show that Ctrl+S is consumed without calling SetData.
  ASSERT_EQ(RunWindow([&](HWND w) {
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              // Changing parameter 2101 gives the dialog a pending change. ValueBox then finds the
              // value box by its text, "51.0", and the key messages are aimed at it.
              Dialog().OnParameterChangedQmtviewctl(u"2101", u"42.5");
              HWND box = ValueBox("51.0");
              MSG ctrlW{box, WM_KEYDOWN, 'W', 0, 0, {}};
              MSG ctrlS{box, WM_KEYDOWN, 'S', 0, 0, {}};
              MSG plainW{box, WM_KEYDOWN, 'W', 0, 0, {}};
              // SetKeyDown makes Control read as held. ctrlW and plainW are identical messages and
              // differ only in this key state, so Control decides whether W is consumed.
              tqv::ui::detail::SetKeyDown(VK_CONTROL, true);
              EXPECT_TRUE(Dialog().PreTranslateMessage(&ctrlW)) << "consumed although Write Selection is grayed";
              EXPECT_TRUE(Dialog().PreTranslateMessage(&ctrlS));
              tqv::ui::detail::SetKeyDown(VK_CONTROL, false);
              EXPECT_FALSE(Dialog().PreTranslateMessage(&plainW));
              // A WM_CHAR with code 19 is also expected to be consumed, so it never reaches the
              // value box as typed text.
              MSG typedS{box, WM_CHAR, 19, 0, 0, {}};
              EXPECT_TRUE(Dialog().PreTranslateMessage(&typedS));
              EXPECT_EQ(Count("SetData"), 0u) << "below level 3 Ctrl+S saves nothing";
              // Enter and Escape leave the window open.
              automation::PressKey(box, VK_RETURN);
              automation::PressKey(w, VK_ESCAPE);
              EXPECT_TRUE(IsWindowVisible(w));
              // F5 redraws the element.
              const size_t loads = Count("SelectData 6 210 1");
              automation::PressKey(w, VK_F5);
              EXPECT_EQ(Count("SelectData 6 210 1"), loads + 1);
              // The change made to 2101 is dropped before the lambda returns, so the window closes
              // with no pending changes.
              Dialog().ChangedValues()->clear();
            }),
            S_OK);
}

TEST_F(WindowTest, TheOnlineMenuAndAmpereLevelFollowTheInstance) {
  // The On-line menu is the submenu at position 3 of the main menu. Its items are read by
  // position, and an item with no text, such as a separator, is recorded as "-".
  auto onlineItems = [&] {
    std::vector<std::string> out;
    HMENU online = GetSubMenu(GetMenu(window_), 3);
    for (int i = 0; i < GetMenuItemCount(online); ++i) {
      char text[64] = {};
      GetMenuStringA(online, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      out.push_back(text[0] ? text : "-");
    }
    return out;
  };
  ASSERT_EQ(RunWindow([&](HWND) {
              EXPECT_EQ(onlineItems(), (std::vector<std::string>{"&Read from Terminal", "&Write to Terminal",
                                                                 "Read O&ptions", "&Compare with Terminal\tF7", "-",
                                                                 "&Setup..."}));
              EXPECT_FALSE(Grayed(qmt::ID_EDIT_AMPERELEVEL));
            }),
            S_OK);
  // Option flag 0, the communication-setup switch 0 and ampere level "0".
  Script().instanceInfo = "Terminal 7\nFAKE\nen\n1\n2\n255\n0\nprint header\n0\n";
  // Both the instance information and CommSetup are set between the two windows; the second window
  // is expected to drop Read Options, the separator and Setup, and gray Ampere Level.
  Session().put_CommSetup(0);
  ASSERT_EQ(RunWindow([&](HWND) {
              EXPECT_EQ(onlineItems(), (std::vector<std::string>{"&Read from Terminal", "&Write to Terminal",
                                                                 "&Compare with Terminal\tF7"}));
              EXPECT_TRUE(Grayed(qmt::ID_EDIT_AMPERELEVEL));
            }),
            S_OK);
}

TEST_F(WindowTest, TheToolBarItsTipsAndTheStatusBar) {
  // The texts are placed before the window runs. The 100-character text shows the tip being cut to
  // 79 characters.
  text_->texts[32982] = "Read selection from terminal";
  text_->texts[57803] = std::string(100, 'x');
  ASSERT_EQ(RunWindow([&](HWND w) {
              // The buttons with their tips, the combo with one item per setting group.
              std::vector<std::string> buttons;
              for (const auto& i : automation::Items(ToolBar())) buttons.push_back(i.columns[0]);
              // Each tool bar item is reported by its command id as text, in tool bar order.
              EXPECT_EQ(buttons, (std::vector<std::string>{"57603", "32789", "32784", "32782", "32785", "32808", "32787"}));
              EXPECT_EQ(automation::ToolTipText(ToolBar(), qmt::ID_ONLINE_READ_SELECTION), "Read selection from terminal");
              EXPECT_EQ(automation::ToolTipText(ToolBar(), qmt::ID_FILE_SAVE), std::string(79, 'x')) << "cut for ANSI";
              EXPECT_EQ(automation::ToolTipText(ToolBar(), qmt::ID_HELP_CONTENTS), "") << "no text, an empty tip";
              EXPECT_EQ(automation::ToolTipText(ToolBar(), 0), "") << "a separator";
              // A TTN_NEEDTEXTW notification sent by hand checks the wide path; it must return the
              // same 79 characters as the ANSI tip.
              NMTTDISPINFOW wide;
              wide.hdr.hwndFrom = w;
              wide.hdr.idFrom = qmt::ID_FILE_SAVE;
              wide.hdr.code = TTN_NEEDTEXTW;
              SendMessageA(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wide));
              EXPECT_EQ(std::u16string(wide.szText), std::u16string(79, u'x'));
              NMTTDISPINFOA byWindow;
              byWindow.hdr.hwndFrom = w;
              // With TTF_IDISHWND, idFrom carries the combo's window handle rather than a command
              // id, and the window must turn it back into the control's id. The text for that id
              // is set only just before the send.
              byWindow.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(ToolBar(), qmt::ID_TOOLBAR_COMBO));
              byWindow.hdr.code = TTN_NEEDTEXTA;
              byWindow.uFlags = TTF_IDISHWND;
              text_->texts[32990] = "Setting group";
              SendMessageA(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&byWindow));
              EXPECT_STREQ(byWindow.szText, "Setting group") << "a window's tip goes by its control id";
              std::vector<std::string> groups;
              for (const auto& i : automation::Items(GetDlgItem(ToolBar(), qmt::ID_TOOLBAR_COMBO)))
                groups.push_back((i.selected ? "*" : "") + i.columns[0]);
              EXPECT_EQ(groups, (std::vector<std::string>{"1", "*2"})) << "the active group is chosen";
              EXPECT_EQ(ButtonState(qmt::ID_EDIT_HEXMIRE), TBSTATE_ENABLED);

              // A client area 1140 pixels wide: panes by hundred-and-fourteenths.
              RECT frame{}, client{};
              GetWindowRect(w, &frame);
              GetClientRect(w, &client);
              // The frame's extra width is added, as measured before the move, so the client area
              // comes out exactly 1140 pixels wide. One hundred-and-fourteenth is then 10 pixels.
              MoveWindow(w, 0, 0, 1140 + (frame.right - frame.left) - client.right, 600, TRUE);
              std::vector<std::string> widths;
              for (const auto& i : automation::Items(StatusBar())) widths.push_back(i.columns[1]);
              EXPECT_EQ(widths, (std::vector<std::string>{"100", "50", "160", "50", "160", "220", "20", "220", "180"}));
              // Its 160 pixels show the installation level whole, as drawn.
              InvalidateRect(StatusBar(), nullptr, TRUE);
              UpdateWindow(StatusBar());
              std::vector<std::string> shown;
              for (const auto& r : tqv::ui::LastDrawing(StatusBar()))
                if (r.op == tqv::gdi::Op::Text) shown.push_back(r.text);
              EXPECT_NE(std::find(shown.begin(), shown.end(), "Installation level:  3"), shown.end()) << ::testing::PrintToString(shown);
              // At the window's usual 800 pixels its share is narrower than the
              // text: the pane takes the width the text needs from the
              // stretched panes, and every pane still ends inside the bar.
              MoveWindow(w, 0, 0, 800, 600, TRUE);
              InvalidateRect(StatusBar(), nullptr, TRUE);
              UpdateWindow(StatusBar());
              shown.clear();
              for (const auto& r : tqv::ui::LastDrawing(StatusBar()))
                if (r.op == tqv::gdi::Op::Text) shown.push_back(r.text);
              EXPECT_NE(std::find(shown.begin(), shown.end(), "Installation level:  3"), shown.end())
                  << ::testing::PrintToString(shown);
              std::vector<int> rights(qmt::kStatusPanes);
              // SB_GETPARTS fills each pane's right edge. Exactly kStatusPanes edges must come
              // back, in ascending order, the last within the bar's client width.
              ASSERT_EQ(SendMessageA(StatusBar(), SB_GETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data())),
                        qmt::kStatusPanes);
              RECT bar{};
              GetClientRect(StatusBar(), &bar);
              EXPECT_LE(rights.back(), bar.right) << ::testing::PrintToString(rights);
              EXPECT_TRUE(std::is_sorted(rights.begin(), rights.end())) << ::testing::PrintToString(rights);
              // The 1140-pixel client area is restored before the view is measured: the view must
              // span it all and sit 30 pixels down.
              MoveWindow(w, 0, 0, 1140 + (frame.right - frame.left) - client.right, 600, TRUE);
              RECT view{};
              GetWindowRect(Dialog().View()->Window(), &view);
              POINT origin{view.left, view.top};
              ScreenToClient(w, &origin);
              EXPECT_EQ(origin.y, 30) << "under the tool bar";
              EXPECT_EQ(view.right - view.left, 1140);
            }),
            S_OK);
  // Without the zone plotter its command is grayed and its button indeterminate.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire");
  // A new window is run after the key is deleted, so the tool bar is built again without the
  // plotter.
  ASSERT_EQ(RunWindow([&](HWND) {
              EXPECT_TRUE(Grayed(qmt::ID_EDIT_HEXMIRE));
              EXPECT_EQ(ButtonState(qmt::ID_EDIT_HEXMIRE), TBSTATE_INDETERMINATE);
            }),
            S_OK);
}

TEST_F(WindowTest, TheControlsErrorsAreShownAndTheLanguageIsHeldInLowerCase) {
  ASSERT_EQ(RunWindow([&](HWND) {
              // Each box is modal, so its answer is queued before the call that raises it. The
              // first box comes with the log as the fixture left it; after SetStatus(false) the
              // same exception gives a plain "Error" title.
              automation::AnswerMessageBox(IDOK);
              Dialog().OnExceptionQmtviewctl(380, "QmtView", "Invalid property value");
              Dialog().Log().SetStatus(false);
              automation::AnswerMessageBox(IDOK);
              Dialog().OnExceptionQmtviewctl(380, "QmtView", "Invalid property value");
            }),
            S_OK);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"QmtView Error 380|Invalid property value",
                                               "Error|Invalid property value"}));
  // The Customize dialog hands the current language back.
  text_->setLanguageAnswer = S_OK;
  // put_Language keeps "DE" as given, and that is what reaches the registry. ChangeLanguage then
  // lower-cases both the dialog's language and the caller's own string in place.
  ASSERT_EQ(Dialog().put_Language(Bstr(u"DE").Get()), S_OK);
  Bstr code(u"DE");
  Dialog().ChangeLanguage(code.Get());
  Bstr language;
  Dialog().get_Language(language.Put());
  EXPECT_EQ(language.Ansi(), "de");
  EXPECT_EQ(code.Ansi(), "de");
  CReg base;
  base.Open(kBaseKey);
  std::string stored;
  base.QueryString(stored, "Language");
  EXPECT_EQ(stored, "DE") << "the registry keeps its language";
}

}  // namespace
