// Unpacking a compressed instance of another terminal version: the merge of
// the packed values into the instance, the reports and the dialog's buttons.
#include "mismatch_fixture.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/dispatch_client.h"
#include "platform/testing/machine_folder.h"

namespace {

using namespace zpttest;
using qmd::CVersionMismatchDlg;

TEST(MergeValueTexts, KeepsPackedValuesListsNewAndRemovedLines) {
  struct Case {
    const char* target;
    const char* packed;
    const char* merged;
    std::vector<std::string> added, removed;
  } cases[] = {
      {"H\r\n10\ta\r\n20\tb\r\n30\tc\r\n", "P\r\n10\tA\r\n15\tX\r\n30\tC\r\n", "H\r\n10\tA\r\n20\tb\r\n30\tC\r\n",
       {"20\tb"}, {"15\tX"}},
      {"H\r\n1\ta\r\n3\tc\r\n", "P\n1\tA\n2\tB\n4\tD\n", "H\r\n1\tA\r\n3\tc\r\n", {"3\tc"}, {"2\tB", "4\tD"}},
      // Keys 0 and keys that are not numbers are passed over on both sides.
      {"H\r\n0\tzero\r\nabc\tx\r\n 5\tv\r\n", "P\r\n0\tZ\r\n5x\ty\r\n5\tV\r\n", "H\r\n5\tV\r\n", {}, {}},
      // Once the packed side is done, the target's rest is new whatever its key.
      {"H\r\n1\ta\r\nxx\r\n", "P\r\n\r\n1\tA\r\n\r\n", "H\r\n1\tA\r\nxx\r\n", {"xx"}, {}},
      // Once the target is done, the packed rest is removed as it stands.
      {"H\r\n", "P\r\n7\tG\r\nyy\r\n", "H\r\n", {}, {"7\tG", "yy"}},
      {"H\r\n-2\tm\r\n+3\tp\r\n", "P\r\n-2\tM\r\n3\tP\r\n", "H\r\n-2\tM\r\n3\tP\r\n", {}, {}},
  };
  for (const Case& c : cases) {
    CVersionMismatchDlg::MergeResult r = CVersionMismatchDlg::MergeValueTexts(c.target, c.packed);
    EXPECT_EQ(r.merged, c.merged) << c.target;
    EXPECT_EQ(r.added, c.added) << c.target;
    EXPECT_EQ(r.removed, c.removed) << c.target;
  }
}

TEST_F(MismatchTest, OkWithoutShowMergesBothFilesAndDeletesTheReports) {
  INT_PTR r = RunDialog(true, [](HWND dlg) {
    EXPECT_EQ(automation::Describe(dlg).find("Version mismatch") != std::string::npos, true);
    EXPECT_NE(GetDlgItem(dlg, CVersionMismatchDlg::kShowButton), nullptr);
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.dat"), kMergedDat);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.plc"), kMergedPlc);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.opt"), "T3 options\r\n");
  for (const char* name : {"QmtValues.txt", "TerminalValues.txt", "TempFile", "TempFilePlc"})
    EXPECT_FALSE(std::filesystem::exists(Work(name))) << name;
}

TEST_F(MismatchTest, CancelLeavesTheInstanceAsItWas) {
  INT_PTR r = RunDialog(true, [](HWND dlg) { automation::Click(GetDlgItem(dlg, IDCANCEL)); });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.dat"), kTargetDat);
  EXPECT_EQ(ReadFile(C() / "Inst" / "T3.plc"), kTargetPlc);
}

TEST_F(MismatchTest, AViewerThatCannotStartShowsTheReportsPath) {
  setenv("TQV_TEXT_VIEWER", (C() / "no-such-viewer").c_str(), 1);
  automation::AnswerMessageBox(IDOK);
  RunDialog(false, [](HWND dlg) {
    automation::Click(GetDlgItem(dlg, CVersionMismatchDlg::kShowButton));
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].kind, "MessageBox");
  EXPECT_EQ(shown[1].caption, "");
  EXPECT_EQ(shown[1].text, "This is the path to the file concerned:\nC:\\Work\\QmtValues.txt");
  // Cancel after Show: the reports stay.
  EXPECT_EQ(ReadFile(Work("QmtValues.txt")), kToolReport);
}

// A text server that gives "T" and the number, with a backslash-n pair.
class NumberedTexts : public cfgtest::FakeLanguageServer {
 public:
  HRESULT Invoke(DISPID id, REFIID iid, LCID l, WORD w, DISPPARAMS* p, VARIANT* r, EXCEPINFO* e, UINT* u) override {
    if (id != 3) return FakeLanguageServer::Invoke(id, iid, l, w, p, r, e, u);
    const long number = p->rgvarg[0].lVal;
    Variant::StrAnsi("T" + std::to_string(number) + "\\n").Detach(r);
    return S_OK;
  }
};

TEST_F(MismatchTest, ReportHeadersAndThePathTextComeFromTheTextServer) {
  auto server = ComPtr<NumberedTexts>::Adopt(cfgtest::NewObject<NumberedTexts>(IID_IUnknown));
  ShowReportsThenCancel(server.Get());
  EXPECT_EQ(ReadFile(Work("QmtValues.txt")), "T1302\r\n20\tb\r\nT1303\r\n15\tX\r\n");
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "T1304\nC:\\Work\\QmtValues.txt");
}

// With the suite's own text database, the headings (texts 1302 and 1303)
// name the new parameters first (key 20, only in the target), then the
// removed ones (key 15, only in the packed file).
TEST_F(MismatchTest, ReportHeadingsOfTheTextDatabaseNameNewAndRemovedParameters) {
  auto factory = ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
  ComPtr<IDispatch> server;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, server.PutVoid()), S_OK);
  const std::string database =
      (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
  auto r = tqv::com::InvokeByName(server.Get(), u"OpenTextDatabase", DISPATCH_METHOD,
                                  {Variant::StrAnsi(database)});
  ASSERT_EQ(r.hr, S_OK);
  ShowReportsThenCancel(server.Get());
  EXPECT_EQ(ReadFile(Work("QmtValues.txt")),
            "These are the new parameters:\r\n\r\n20\tb\r\n"
            "\r\n\r\nThese are the parameters removed:\r\n\r\n15\tX\r\n");
}

// Through the configuration object: a packed instance of another terminal
// version takes the dialog.
TEST_F(MismatchTest, UnpackingAnotherTerminalVersionOpensTheDialog) {
  ASSERT_EQ(Create("T1"), S_OK) << TakeError();
  ASSERT_EQ(Create("T3"), S_OK) << TakeError();
  SetInstanceValue("T3", "TerminalVersionDB", "2.4");
  WriteFile(File("T1", ".dat"), "H1\r\n10\tA\r\n15\tX\r\n30\tC\r\n");
  WriteFile(File("T1", ".plc"), "P1\r\n10\tpa\r\n");
  WriteFile(File("T3", ".dat"), kTargetDat);
  WriteFile(File("T3", ".plc"), kTargetPlc);
  WriteFile(File("T3", ".opt"), "T3 options\r\n");
  SetFolder();
  automation::AnswerMessageBox(IDYES);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  std::filesystem::rename(Folder() / "T1.zpt", Folder() / "T3.zpt");
  automation::OnNextDialog([](HWND dlg) { automation::Click(GetDlgItem(dlg, IDOK)); });
  ASSERT_EQ(Read("T3"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T3", ".dat")), kMergedDat);
  EXPECT_EQ(ReadFile(File("T3", ".plc")), kMergedPlc);
  EXPECT_EQ(ReadFile(File("T3", ".opt")), "T3 options\r\n");
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].kind, "Dialog");
  EXPECT_EQ(shown[1].caption, "Version mismatch");
  // Nothing of the merge is left in the read/write folder but the packed file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
