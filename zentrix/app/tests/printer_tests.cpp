// Printers: the automatic printers and their choices, the default printer
// and the print set-up's context, text files and lists on PDF pages, a
// refused document and Cancel in the abort dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/print/print.h"
#include "platform/profile/profile.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_printer.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;

std::string Ini(const std::filesystem::path& start, const char* key) {
  const std::string ini = tqv::testing::ReadFile(start / "zentrix.ini");
  const std::string k = std::string("\n") + key + "=";
  size_t at = ("\n" + ini).find(k);
  if (at == std::string::npos) return "<missing>";
  std::string rest = ("\n" + ini).substr(at + k.size());
  return rest.substr(0, rest.find('\n'));
}

std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < page.size()) {
    size_t nl = page.find('\n', pos);
    std::string line = page.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) out.push_back(line.substr(first));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

TEST_F(PrintTest, AutomaticPrintersComeFromTheSettingsOrTheDefaultPrinter) {
  Write("zentrix.ini", "EQUAL_SCALE=y\n");
  // Printer 2 not set: "NONE" is written and no such device exists.
  EXPECT_EQ(ZXpriOpen(ZX_PRI_AUTO2, 0), 9);
  EXPECT_EQ(Ini(start_, "AUTOPRI2_NAME"), "NONE");
  EXPECT_EQ(Ini(start_, "AUTOPRI2_PORT"), "NONE");
  // Printer 1 defaults to the default printer.
  ASSERT_EQ(ZXpriOpen(ZX_PRI_AUTO1, 0), 0);
  EXPECT_NE(ZXpriGetDC(), nullptr);
  EXPECT_EQ(Ini(start_, "AUTOPRI1_NAME"), "PDF");
  EXPECT_EQ(Ini(start_, "AUTOPRI1_PORT"), "FILE:");
  EXPECT_FALSE(ZXkitGetBool(Id("MiPrintSetup"), DM_Attr::sensitive));  // RuPrintActive
  ZXpriClose();
  EXPECT_TRUE(ZXkitGetBool(Id("MiPrintSetup"), DM_Attr::sensitive));
  // "system" is the default printer; "< none >" for both is no printer.
  ZXiniSet("AUTOPRI2_NAME", "system");
  ASSERT_EQ(ZXpriOpen(ZX_PRI_AUTO2, 1), 0);
  EXPECT_EQ(GetDeviceCaps(ZXpriGetDC(), HORZRES) > GetDeviceCaps(ZXpriGetDC(), VERTRES), true);  // landscape
  ZXpriClose();
  ASSERT_EQ(TaskWinAutoPrintStore(ZXtext("StNonePrinter"), "PDF,FILE:"), 1);
  EXPECT_EQ(Ini(start_, "AUTOPRI1_NAME"), "< none >");
  EXPECT_EQ(Ini(start_, "AUTOPRI1_PORT"), "< none >");
  EXPECT_EQ(Ini(start_, "AUTOPRI2_NAME"), "PDF");
  EXPECT_EQ(ZXpriOpen(ZX_PRI_AUTO1, 0), 1);
  EXPECT_EQ(ZXpriOpen(7, 0), 1);
}

TEST_F(PrintTest, TheChoicesListEveryPortOfEveryDevice) {
  WriteProfileStringA("devices", "Lab", "WINSPOOL,LPT1:,FILE:");
  ZXiniSet("AUTOPRI2_NAME", "Lab");
  ZXiniSet("AUTOPRI2_PORT", "FILE:");
  DM_ID one = Id("LbAutoPri1"), two = Id("LbAutoPri2");
  ASSERT_EQ(TaskWinAutoPrintSetup(one, two), 1);
  std::vector<std::string> items;
  for (int i = 1; i <= ZXkitGetInt(one, DM_Attr::itemcount); ++i) items.push_back(ZXkitGetText(one, DM_Attr::content, i));
  EXPECT_EQ(items, (std::vector<std::string>{"< none >", "PDF,FILE:", "Lab,LPT1:", "Lab,FILE:"}));
  EXPECT_EQ(ZXkitGetInt(one, DM_Attr::activeitem), 2);  // the default printer
  EXPECT_EQ(ZXkitGetInt(two, DM_Attr::activeitem), 4);
  // Without printer devices: a message and nothing listed.
  WriteProfileStringA("devices", nullptr, nullptr);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(TaskWinAutoPrintSetup(one, two), 0);
  EXPECT_EQ(automation::Transcript().back().text, "There is no default printer installed.");
  // A warning without owner window: task modal, every window of the evaluator waiting for it.
  EXPECT_NE(automation::DescribeMessageBoxType(automation::Transcript().back().type).find("task modal"),
            std::string::npos);
}

TEST_F(PrintTest, AnAcceptedSetUpsContextServesAndIsKept) {
  automation::AnswerPrintDialog({true, "", 1, false});
  ASSERT_EQ(TaskWinPrintSetup(), 1);
  ASSERT_EQ(ZXpriOpen(ZX_PRI_DEFAULT, 1), 0);
  HDC setup = ZXpriGetDC();
  ZXpriClose();
  EXPECT_TRUE(tqv::gdi::IsDC(setup));
  ASSERT_EQ(ZXpriOpen(ZX_PRI_DEFAULT, 0), 0);
  EXPECT_EQ(ZXpriGetDC(), setup);
  ZXpriClose();
  EXPECT_TRUE(tqv::gdi::IsDC(setup));
}

std::vector<std::string> PageTexts(const std::vector<tqv::gdi::Record>& page) {
  std::vector<std::string> out;
  for (const tqv::gdi::Record& r : page)
    if (r.op == tqv::gdi::Op::Text) out.push_back(r.text);
  return out;
}

// A text file printed on the default printer: the result and the lines of
// each page.
struct PrintedText {
  int result = -1;
  std::vector<std::vector<std::string>> pages;
};
PrintedText PrintText(const std::filesystem::path& file) {
  PrintedText printed;
  if (ZXpriOpen(ZX_PRI_DEFAULT, 0) != 0) return printed;
  tqv::print::KeepPageRecords(true);
  printed.result = ZXpriTextFile(file.string());
  ZXpriClose();
  for (const auto& page : tqv::print::KeptPages()) printed.pages.push_back(PageTexts(page));
  tqv::print::KeepPageRecords(false);
  return printed;
}

TEST_F(PrintTest, TextFilesPrintInLinesOfTheWidthTheFontAllows) {
  const std::string line(200, 'x');
  Write("TEXT.TXT", "first line\n" + line + "\nlast\n");
  struct Case {
    const char* width;
    std::vector<size_t> lengths;
  };
  // 1100 / 100 = 11 is under 20: 80 characters a line; 1100 / 6 = 183.
  for (const Case& c : {Case{"100", {79, 79, 42}}, Case{"6", {182, 18}}}) {
    ZXiniSet("PRI_WIDTH", c.width);
    const PrintedText printed = PrintText(start_ / "TEXT.TXT");
    EXPECT_EQ(printed.result, 0);
    ASSERT_EQ(printed.pages.size(), 1u);
    std::vector<std::string> expected = {"first line"};
    for (size_t n : c.lengths) expected.push_back(std::string(n, 'x'));
    expected.push_back("last");
    EXPECT_EQ(printed.pages[0], expected) << c.width;
  }
  ASSERT_FALSE(LastPdf().empty());
  EXPECT_EQ(PdfPageTexts(LastPdf()).size(), 1u);
}

// The text of a file ends at its first zero byte (a saved comment ends with
// one); a text without lines is a document without pages (no file, no blank
// page), and 0.
TEST_F(PrintTest, TextPrintingEndsAtAZeroByteAndAnEmptyTextPrintsNoPage) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // the page's lines; none: no page
  };
  for (const Case& c : {Case{"", {}}, Case{std::string("\0", 1), {}}, Case{std::string("a note\0", 7), {"a note"}},
                        Case{std::string("two\nlines\0after\n", 16), {"two", "lines"}}}) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Write("TEXT.TXT", c.bytes);
    MarkJobs();
    const PrintedText printed = PrintText(start_ / "TEXT.TXT");
    EXPECT_EQ(printed.result, 0);
    auto jobs = tqv::print::FinishedJobs();
    ASSERT_EQ(jobs.size(), JobsBefore() + 1);
    if (c.lines.empty()) {
      EXPECT_TRUE(printed.pages.empty());
      EXPECT_EQ(jobs.back().pages, 0);
      EXPECT_EQ(jobs.back().file, "") << "no file for a document without pages";
    } else {
      EXPECT_EQ(printed.pages, std::vector<std::vector<std::string>>{c.lines});
      EXPECT_EQ(jobs.back().pages, 1);
    }
  }
}

TEST_F(PrintTest, AListPrintsItsTitleAndItems) {
  DM_ID list = Id("LbOpenFiles");
  DM_SetContent(list, {{"B.CFG", false}, {"A.CFG", false}, {"C.CFG", false}});
  ASSERT_EQ(TaskWinPrintList(list, "C:\\DATA"), 1);
  auto pages = PdfPageTexts(LastPdf());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Lines(pages[0]), (std::vector<std::string>{"C:\\DATA", "B.CFG", "A.CFG", "C.CFG"}));
}

TEST_F(PrintTest, ARefusedDocumentIsLoggedAndCancelStopsAfterThePage) {
  Write("TEXT.TXT", std::string(5000, '\n'));  // pages of empty lines
  ASSERT_EQ(ZXpriOpen(ZX_PRI_DEFAULT, 0), 0);
  tqv::print::FailNext(tqv::print::Step::StartDoc);
  EXPECT_EQ(ZXpriTextFile((start_ / "TEXT.TXT").string()), 20);
  EXPECT_NE(tqv::testing::ReadFile(start_ / "zentrix.log").find("TRACE: Error from Startdoc"), std::string::npos);
  EXPECT_TRUE(IsWindowEnabled(ZXpriMainWindow()));
  // Cancel pressed while the first page prints: the document stops there.
  WNDCLASSA wc{};
  wc.lpszClassName = "ZxCancelPress";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER && ZXpriAbortDialog()) SendMessageA(ZXpriAbortDialog(), WM_COMMAND, IDCANCEL, 0);
    return DefWindowProcA(h, m, w, l);
  };
  RegisterClassA(&wc);
  HWND presser = CreateWindowExA(0, "ZxCancelPress", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  PostMessageA(presser, WM_USER, 0, 0);
  MarkJobs();
  EXPECT_EQ(ZXpriTextFile((start_ / "TEXT.TXT").string()), 20);
  EXPECT_TRUE(ZXpriAborted());
  EXPECT_EQ(Jobs(), JobsBefore());  // nothing finished
  EXPECT_TRUE(IsWindowEnabled(ZXpriMainWindow()));
  EXPECT_EQ(ZXpriAbortDialog(), nullptr);
  ZXpriClose();
  DestroyWindow(presser);
}

}  // namespace
}  // namespace zxtest
