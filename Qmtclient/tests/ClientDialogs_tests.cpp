// The small dialogs of the window's commands driven as a user would, with
// PNG snapshots: save-or-compare, view setting group, copy setting group and
// customize (its flag in QmtBase CustomizeMask).
#include <cstdlib>

#include "Qmtclient/CopySettingGrpDlg.h"
#include "Qmtclient/CustomizeDlg.h"
#include "Qmtclient/SaveOrCompare.h"
#include "Qmtclient/ViewSettingGrpDlg.h"
#include "Qmtclient/tests/client_fixture.h"
#include "platform/ui/snapshot.h"

namespace {

using namespace qmt::testing;

// Reads the combo's items through the automation helper and keeps only each item's first column,
// the text a user sees, in list order.
std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> out;
  for (const auto& i : automation::Items(combo)) out.push_back(i.columns[0]);
  return out;
}

// Returns the selected item's text, or an empty string when CB_GETCURSEL gives a negative index
// (no selection). The 64-character buffer is enough for the group numbers and "All groups" used
// here.
std::string Selected(HWND combo) {
  const auto i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (i < 0) return "";
  char t[64] = {};
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
  return t;
}

// Adds snapshot and registry helpers to the client fixture, for the dialog tests below.
class ClientDialogsTest : public ClientTest {
 protected:
  // With TQV_KEEP_SNAPSHOT_DIR set, the PNGs go to that directory and outlast the run; otherwise
  // they go under the fixture machine's root.
  std::filesystem::path Snapshot(const char* name) {
    const char* keep = std::getenv("TQV_KEEP_SNAPSHOT_DIR");
    return keep ? std::filesystem::path(keep) / name : machine_.root() / name;
  }
  void TakeSnapshot(HWND d, const char* name) {
    const auto png = Snapshot(name);
    ASSERT_TRUE(tqv::ui::SaveWindowPng(d, png.string()));
    // The file must be larger than 500 bytes, not merely exist.
    EXPECT_GT(std::filesystem::file_size(png), 500u);
  }
  // Reads CustomizeMask afresh on each call. "(none)" stays when the base key cannot be opened,
  // and the cases below also expect it after the value was deleted.
  static std::string Mask() {
    CReg base;
    std::string mask = "(none)";
    if (base.Open(kBaseKey) == 0) base.QueryString(mask, "CustomizeMask");
    return mask;
  }
};

TEST_F(ClientDialogsTest, SaveOrCompareShowsTheTextsAndEndsWithTheButtonChosen) {
  // Texts 2144 and 2143 hold a literal backslash-n and backslash-t. The expected message shows
  // them as a real newline and tab, with 2144's text first.
  text_->texts = {{2145, "Read from terminal"}, {2140, "&Save"}, {2141, "&Compare"}, {2054, "Cancel"},
                  {2144, "The values were read.\\n"}, {2143, "Save them,\\tor compare?"}};
  const struct {
    const char* name;
    long level;
    bool withReadText;
    // A button of 0 means Enter is pressed with the focus on Compare. The expected IDCANCEL shows
    // that Enter does not choose Compare.
    int button;  // 0: Enter
    INT_PTR result;
  } cases[] = {
      {"Save at level 3", 3, true, qmt::CSaveOrCompare::IDC_SAVE, qmt::CSaveOrCompare::IDC_SAVE},
      {"Compare at level 2", 2, true, qmt::CSaveOrCompare::IDC_COMPARE, qmt::CSaveOrCompare::IDC_COMPARE},
      {"Enter", 3, true, 0, IDCANCEL},
      {"Cancel without text 2144", 3, false, IDCANCEL, IDCANCEL},
  };
  // The fourth case erases 2144 from the shared text map. It comes last, so the earlier cases
  // still see that text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.withReadText) text_->texts.erase(2144);
    qmt::CSaveOrCompare dlg;
    ASSERT_EQ(dlg.SetLanguageServer(text_.Get()), S_OK);
    dlg.SetInstallationLevel(c.level);
    dlg.SetReadFlag(1);
    automation::OnNextDialog([&](HWND d) {
      EXPECT_EQ(WindowText(d), "Read from terminal");
      EXPECT_EQ(WindowText(GetDlgItem(d, qmt::CSaveOrCompare::IDC_MESSAGE)),
                c.withReadText ? "The values were read.\nSave them,\tor compare?" : "Save them,\tor compare?");
      EXPECT_EQ(WindowText(GetDlgItem(d, qmt::CSaveOrCompare::IDC_SAVE)), "&Save");
      // Save is enabled only at installation level 3 or above, so the level-2 case chooses
      // Compare.
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, qmt::CSaveOrCompare::IDC_SAVE)) != FALSE, c.level >= 3);
      if (c.level < 3) TakeSnapshot(d, "save-or-compare.png");
      if (c.button) automation::Click(GetDlgItem(d, c.button));
      else automation::PressKey(GetDlgItem(d, qmt::CSaveOrCompare::IDC_COMPARE), VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
  // A null text server is refused with E_POINTER.
  EXPECT_EQ(qmt::CSaveOrCompare().SetLanguageServer(nullptr), E_POINTER);
}

// The text server's buttons mark no letters ("Save", "Compare", "Cancel"):
// each takes the first of its own that none before it took, and Alt with
// it chooses.
TEST_F(ClientDialogsTest, SaveOrCompareGivesItsButtonsLettersAndAltChooses) {
  // None of these texts marks a letter with '&', so the dialog has to choose the letters itself.
  text_->texts = {{2145, "Read from Terminal"}, {2140, "Save"}, {2141, "Compare"}, {2054, "Cancel"}};
  const struct {
    char letter;
    INT_PTR result;
  } cases[] = {{'S', qmt::CSaveOrCompare::IDC_SAVE}, {'C', qmt::CSaveOrCompare::IDC_COMPARE}, {'A', IDCANCEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    qmt::CSaveOrCompare dlg;
    ASSERT_EQ(dlg.SetLanguageServer(text_.Get()), S_OK);
    dlg.SetInstallationLevel(3);
    dlg.SetReadFlag(1);
    automation::OnNextDialog([&](HWND d) {
      EXPECT_EQ(WindowText(GetDlgItem(d, qmt::CSaveOrCompare::IDC_SAVE)), "&Save");
      EXPECT_EQ(WindowText(GetDlgItem(d, qmt::CSaveOrCompare::IDC_COMPARE)), "&Compare");
      // Cancel cannot take 'C', which Compare already holds, so it gets its next letter:
      // "C&ancel".
      EXPECT_EQ(WindowText(GetDlgItem(d, IDCANCEL)), "C&ancel");
      // Each case opens a fresh dialog and sends Alt with the letter to whichever control has the
      // focus.
      automation::PressKey(GetFocus(), c.letter, automation::kAlt);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
}

// The result is the chosen group's number minus 101: group 1 gives -100, and group 10 gives -91.
// SetCurrentGroup counts from 0, so current 2 shows "3".
TEST_F(ClientDialogsTest, ViewSettingGroupListsTheGroupsInOrderAndEndsWithThePosition) {
  text_->texts = {{2090, "View Setting Group"}, {2091, "Group:"}};
  const struct {
    const char* name;
    int count, current;
    const char* shown;
    const char* choose;  // nullptr: Cancel
    INT_PTR result;
  } cases[] = {
      {"four groups, group 3 shown, 1 chosen", 4, 2, "3", "1", -100},
      {"twelve groups, 10 chosen", 12, 0, "1", "10", -91},
      {"Cancel", 4, 3, "4", nullptr, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qmt::CViewSettingGrpDlg dlg;
    dlg.SetLanguageServer(text_.Get());
    dlg.SetGroupCount(c.count);
    dlg.SetCurrentGroup(c.current);
    automation::OnNextDialog([&](HWND d) {
      HWND combo = GetDlgItem(d, qmt::CViewSettingGrpDlg::IDC_GROUP);
      const auto items = ComboItems(combo);
      ASSERT_EQ(items.size(), static_cast<size_t>(c.count));
      // The items are "1" to the group count, in order.
      for (int i = 0; i < c.count; ++i) EXPECT_EQ(items[static_cast<size_t>(i)], std::to_string(i + 1));
      EXPECT_EQ(Selected(combo), c.shown);
      // Control 240 is the label, which shows text 2091.
      EXPECT_EQ(WindowText(GetDlgItem(d, 240)), "Group:");
      if (c.count == 12) TakeSnapshot(d, "view-setting-group.png");
      if (!c.choose) {
        automation::Click(GetDlgItem(d, IDCANCEL));
        return;
      }
      ASSERT_TRUE(automation::SelectComboItem(combo, c.choose));
      automation::Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
}

// The source group is left out of the destinations. The preselected item is the group after the
// source, or "All groups" when the source is the last group: source 2 of 4 preselects "3", and
// source 4 of 4 preselects "All groups". The result for a group is still its number minus 101:
// group 4 gives -97, and group 11 gives -90.
TEST_F(ClientDialogsTest, CopySettingGroupLeavesOutTheSourceAndCodesAllApart) {
  text_->texts = {{2050, "Copy Setting Group"}, {2055, "All groups"}};
  const struct {
    const char* name;
    int count;
    const char* source;
    std::vector<std::string> items;
    const char* selected;
    const char* choose;
    INT_PTR result;
  } cases[] = {
      {"source 2 of 4, group 4", 4, "2", {"1", "3", "4", "All groups"}, "3", "4", -97},
      {"source 2 of 4, all", 4, "2", {"1", "3", "4", "All groups"}, "3", "All groups", qmt::CCopySettingGrpDlg::kAllCode},
      {"source 4 of 4", 4, "4", {"1", "2", "3", "All groups"}, "All groups", "1", -100},
      {"twelve groups, group 11", 12, "1", {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "All groups"}, "2",
       "11", -90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qmt::CCopySettingGrpDlg dlg;
    dlg.SetLanguageServer(text_.Get());
    dlg.SetGroupCount(c.count);
    dlg.SetSource(c.source);
    automation::OnNextDialog([&](HWND d) {
      HWND combo = GetDlgItem(d, qmt::CCopySettingGrpDlg::IDC_DESTINATION);
      EXPECT_EQ(ComboItems(combo), c.items);
      EXPECT_EQ(Selected(combo), c.selected);
      EXPECT_EQ(WindowText(GetDlgItem(d, qmt::CCopySettingGrpDlg::IDC_SOURCE)), c.source);
      EXPECT_EQ(WindowText(d), "Copy Setting Group");
      if (c.count == 4 && std::string(c.source) == "2") TakeSnapshot(d, "copy-setting-group.png");
      ASSERT_TRUE(automation::SelectComboItem(combo, c.choose));
      automation::Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
  // "All" is no group: its destination differs from every group's.
  static_assert(qmt::CCopySettingGrpDlg::kAllCode + 100 < 0);
  // Cancel.
  qmt::CCopySettingGrpDlg dlg;
  // No text server is set here, so text 2055 is not available and the last entry reads "All".
  dlg.SetGroupCount(2);
  dlg.SetSource("1");
  automation::OnNextDialog([&](HWND d) {
    EXPECT_EQ(ComboItems(GetDlgItem(d, qmt::CCopySettingGrpDlg::IDC_DESTINATION)),
              (std::vector<std::string>{"2", "All"}));
    automation::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// A missing value reads as checked, while "0;" and "x;" read as unchecked. The flag is read when
// the object is made and written when it is destroyed. Cancel discards the toggle. An untouched
// object still writes its flag: "x;" becomes "0;".
TEST_F(ClientDialogsTest, CustomizeReadsTheFlagWhenMadeAndStoresItWhenDestroyed) {
  text_->texts = {{2060, "Customize"}, {2061, "Options"}, {2064, "Read back after writing"}};
  const struct {
    const char* name;
    const char* stored;  // nullptr: no value
    bool checkedAtStart;
    int click;  // 0: none, else the button that ends the dialog after toggling
    const char* after;
  } cases[] = {
      {"no value, untouched", nullptr, true, 0, "1;"},
      {"0; then checked and OK", "0;", false, IDOK, "1;"},
      {"1; then unchecked and Cancel", "1;", true, IDCANCEL, "1;"},
      {"1; then unchecked and OK", "1;", true, IDOK, "0;"},
      {"not a number", "x;", false, 0, "0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope closes the key before the dialog object reads the value.
      CReg base;
      ASSERT_EQ(base.Open(kBaseKey), 0);
      if (c.stored) base.SetString(c.stored, "CustomizeMask");
      else base.DeleteValue("CustomizeMask");
    }
    {
      // The dialog object lives in this scope, so its destruction, and with it the store, comes
      // before the check after the scope ends.
      qmt::CCustomizeDlg dlg;
      dlg.SetLanguageServer(text_.Get());
      EXPECT_EQ(dlg.CustomizeFlag(), c.checkedAtStart ? 1 : 0);
      EXPECT_EQ(dlg.LanguageCode(), u"en");
      if (c.click) {
        automation::OnNextDialog([&](HWND d) {
          HWND box = GetDlgItem(d, qmt::CCustomizeDlg::IDC_CUSTOMIZE);
          EXPECT_EQ(IsDlgButtonChecked(d, qmt::CCustomizeDlg::IDC_CUSTOMIZE) == BST_CHECKED, c.checkedAtStart);
          EXPECT_EQ(WindowText(box), "Read back after writing");
          EXPECT_TRUE(IsWindowVisible(box));
          // The language list and its label are hidden, so only the check box is offered.
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, qmt::CCustomizeDlg::IDC_LANGUAGES)));
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, qmt::CCustomizeDlg::IDC_LANGUAGE_LABEL)));
          if (c.click == IDOK && !c.checkedAtStart) TakeSnapshot(d, "customize.png");
          automation::Click(box);
          automation::Click(GetDlgItem(d, c.click));
        });
        EXPECT_EQ(dlg.DoModal(), c.click);
      }
      EXPECT_EQ(Mask(), c.stored ? c.stored : "(none)") << "nothing is stored while the object lives";
    }
    EXPECT_EQ(Mask(), c.after);
  }
}

// The main window keeps one Customize dialog: shown over the window it is
// given, which cannot be used meanwhile, and never a second time while it
// is up (a second showing would leave the first unable to end).
TEST_F(ClientDialogsTest, CustomizeIsOwnedByItsWindowAndShowsOnceAtATime) {
  DialogTemplate t = qmt::ModalTemplate("Main", 100, 60);
  t.style |= WS_VISIBLE;
  // A dialog procedure that does nothing; this window serves only as the owner.
  HWND main = CreateDialogIndirectParamA(nullptr, &t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_TRUE(main);
  qmt::CCustomizeDlg dlg;
  dlg.SetOwner(main);
  INT_PTR again = 0;
  HWND owner = nullptr;
  bool mainEnabled = true;
  automation::OnNextDialog([&](HWND d) {
    owner = GetWindow(d, GW_OWNER);
    mainEnabled = IsWindowEnabled(main) != FALSE;
    // A second DoModal while the dialog is up returns -1 straight away. The Cancel click that
    // follows still ends the first one.
    again = dlg.DoModal();
    automation::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "the dialog still ends";
  EXPECT_EQ(again, -1);
  EXPECT_EQ(owner, main);
  EXPECT_FALSE(mainEnabled);
  // Once the dialog ends, its owner is enabled again.
  EXPECT_TRUE(IsWindowEnabled(main));
  DestroyWindow(main);
}

}  // namespace
