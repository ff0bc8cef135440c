// The reports of the version mismatch dialog opened in the text viewer, a
// program started for each report.
#include "mismatch_fixture.h"

namespace {

using namespace zpttest;

TEST_F(MismatchTest, ShowOpensBothReportsAndOkAppliesWhatShowPrepared) {
  InstallViewer();
  INT_PTR r = RunDialog(true, [this](HWND dlg) {
    automation::Click(GetDlgItem(dlg, CVersionMismatchDlg::kShowButton));
    // Changing the instance now shows that OK does not merge again.
    WriteFile(C() / "Inst" / "T3.dat", "changed\r\n");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(ViewerLog(2), Work("QmtValues.txt").string() + "\n" + Work("TerminalValues.txt").string() + "\n");
  EXPECT_EQ(ReadFile(Work("QmtValues.txt")), kToolReport);
  EXPECT_EQ(ReadFile(Work("TerminalValues.txt")),
            "These are the new parameters:\r\n\r\n20\tpt2\r\n\r\n\r\nThese are the parameters removed:\r\n\r\n");
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.dat"), kMergedDat);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.plc"), kMergedPlc);
  EXPECT_FALSE(std::filesystem::exists(Work("TempFile")));
}


TEST_F(MismatchTest, WithoutTerminalValuesOnlyTheToolReportIsMade) {
  InstallViewer();
  RunDialog(false, [](HWND dlg) {
    automation::Click(GetDlgItem(dlg, CVersionMismatchDlg::kShowButton));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_EQ(ViewerLog(1), Work("QmtValues.txt").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(Work("TerminalValues.txt")));
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.dat"), kMergedDat);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.plc"), kTargetPlc);
}


}  // namespace
