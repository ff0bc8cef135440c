// The "Developer Setup" dialog switches the developer log for the whole tool
// family through DeveloperStatus, and leaves everything alone when closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/Reg.h"
#include "common/dialog/DebugDialog.h"
#include "platform/fs/files.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/ui_fixture.h"

namespace automation = tqv::ui::automation;

namespace {

const char* kBase = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

class DebugDialogTest : public tqv::ui::testing::UiTest {
 protected:
  void SetStatusValue(const char* value) {
    CReg reg;
    DWORD disposition = 0;
    ASSERT_EQ(reg.Create(kBase, &disposition), 0);
    ASSERT_EQ(reg.SetString(value, "DeveloperStatus"), 0);
  }
  std::string StatusValue() {
    CReg reg;
    if (reg.Open(kBase) != 0) return "<no key>";
    std::string value;
    if (reg.QueryString(value, "DeveloperStatus") != 0) return "<no value>";
    return value;
  }
};

TEST_F(DebugDialogTest, ShowsTheSwitchAndStoresTheChoiceOnOk) {
  SetStatusValue("no");
  CDebugDialog log(CDebug::LogFilePath("qmtclient.log"));
  EXPECT_FALSE(log.IsOpen());
  automation::OnNextDialog([](HWND dlg) {
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Developer Setup");
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDebugDialog::IDC_NO), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDebugDialog::IDC_YES), BST_UNCHECKED);
    if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) tqv::ui::SaveWindowPng(dlg, keep);
    automation::Click(GetDlgItem(dlg, CDebugDialog::IDC_YES));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_EQ(log.DoModal(nullptr), IDOK);
  EXPECT_EQ(StatusValue(), "Yes");
  EXPECT_TRUE(log.IsOpen());  // switched on at once, with its opening banner
  std::string text;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(CDebug::LogFilePath("qmtclient.log"), text));
  EXPECT_FALSE(text.empty());

  // And off again: the choice "No" closes the log.
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDebugDialog::IDC_YES), BST_CHECKED);
    automation::Click(GetDlgItem(dlg, CDebugDialog::IDC_NO));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_EQ(log.DoModal(nullptr), IDOK);
  EXPECT_EQ(StatusValue(), "No");
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(DebugDialogTest, EscapeLeavesEverythingUnchanged) {
  SetStatusValue("YES");
  CDebugDialog log(CDebug::LogFilePath("qmtclient.log"));
  EXPECT_TRUE(log.IsOpen());
  automation::OnNextDialog([](HWND dlg) {
    automation::Click(GetDlgItem(dlg, CDebugDialog::IDC_NO));
    automation::PressKey(GetDlgItem(dlg, CDebugDialog::IDC_NO), VK_ESCAPE);
  });
  EXPECT_EQ(log.DoModal(nullptr), IDCANCEL);
  EXPECT_EQ(StatusValue(), "YES");
  EXPECT_TRUE(log.IsOpen());
}

}  // namespace
