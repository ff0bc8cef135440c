#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/path.h"
#include "platform/gdi/record.h"
#include "platform/print/print.h"
#include "platform/profile/profile.h"
#include "platform/testing/command_output.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/pdf_info.h"
#include "platform/testing/named_file_left.h"
#include "platform/testing/test_files.h"

namespace {

using tqv::testing::PdfPages;

class PrintTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::print::ClearFailures();
    ASSERT_TRUE(tqv::print::InstallPrinter("Office Laser", "HPPCL", "LPT1:", true));
    ASSERT_TRUE(tqv::print::InstallPrinter("Plotter", "PLOT", "COM2:", false));
  }
  std::string Out(const char* name) { return (machine_.root() / name).string(); }
};

TEST_F(PrintTest, PrintersComeFromWinIni) {
  auto printers = tqv::print::InstalledPrinters();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "Office Laser");
  EXPECT_EQ(printers[0].driver, "HPPCL");
  ASSERT_EQ(printers[1].ports.size(), 1u);
  EXPECT_EQ(printers[1].ports[0], "COM2:");
  EXPECT_EQ(tqv::print::DefaultPrinterName(), "Office Laser");
  char device[80];
  GetProfileStringA("windows", "device", "", device, sizeof(device));
  EXPECT_STREQ(device, "Office Laser,HPPCL,LPT1:");
  EXPECT_EQ(CreateDCA("WINSPOOL", "No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(PrintTest, TwoPageJobBecomesATwoPagePdf) {
  HDC dc = CreateDCA("HPPCL", "office laser", "LPT1:", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);  // A4 at 300 dpi
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3508);
  std::string file = Out("report.pdf");
  DOCINFOA di;
  di.lpszDocName = "Settings report";
  di.lpszOutput = file.c_str();
  ASSERT_GT(StartDocA(dc, &di), 0);
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    LOGFONTA lf;
    lf.lfHeight = 100;
    lf.lfPitchAndFamily = FF_ROMAN;
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    std::string text = "Page " + std::to_string(page) + " of the settings";
    TextOutA(dc, 200, 200, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, old);
    DeleteObject(f);
    MoveToEx(dc, 150, 300, nullptr);
    LineTo(dc, 2300, 300);
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(file));  // whole at EndDoc only
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(PdfPages(file), 2);
  std::string info = tqv::testing::CommandOutput("pdfinfo '" + file + "' 2>&1");
  EXPECT_NE(info.find("595.2"), std::string::npos) << info;  // A4 width in points
  std::string text = tqv::testing::CommandOutput("pdftotext '" + file + "' - 2>&1");
  EXPECT_NE(text.find("Page 1 of the settings"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2 of the settings"), std::string::npos) << text;
  auto jobs = tqv::print::FinishedJobs();
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back().pages, 2);
  EXPECT_EQ(jobs.back().printer, "Office Laser");
}

TEST_F(PrintTest, FailingStartDocIsReportedAndWritesNothing) {
  HDC dc = CreateDCA("WINSPOOL", "Office Laser", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  tqv::print::FailNext(tqv::print::Step::StartDoc);
  DOCINFOA di;
  di.lpszDocName = "Refused";
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);
  EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  auto spool = tqv::fs::ToNative(tqv::print::SpoolDir());
  ASSERT_TRUE(spool);
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(*spool) || std::filesystem::is_empty(*spool, ec));
  // A folder that does not exist is refused too.
  dc = CreateDCA("WINSPOOL", "Office Laser", nullptr, nullptr);
  std::string missing = Out("no/such/folder/x.pdf");
  di.lpszOutput = missing.c_str();
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);
  DeleteDC(dc);
}

// Prints one page of a settings report to the file; whether the document
// was started and ended.
bool PrintAPageTo(const std::filesystem::path& file) {
  HDC dc = CreateDCA("HPPCL", "Office Laser", nullptr, nullptr);
  if (dc == nullptr) return false;
  DOCINFOA di;
  di.lpszDocName = "Settings report";
  const std::string output = file.string();
  di.lpszOutput = output.c_str();
  bool printed = StartDocA(dc, &di) > 0;
  if (printed) {
    StartPage(dc);
    TextOutA(dc, 200, 200, "A page of the settings", 22);
    EndPage(dc);
    printed = EndDoc(dc) > 0;
  }
  DeleteDC(dc);
  return printed;
}

// A document printed to a file that cannot take it (a folder at the name, a
// write stopped part-way by the file size limit) is reported as failed, and
// what stood at the name stays as it was, with nothing left beside it.
TEST_F(PrintTest, APrintThatCannotBePutInPlaceFailsAndLeavesTheNameAsItWas) {
  const auto file = machine_.root() / "printed.pdf";
  const struct {
    const char* what;
    std::function<void()> place;   // what stands at the name before the print
    rlim_t limit;  // the file size limit during the print
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directory(file); }, RLIM_INFINITY},
      {"an old file, and the new one stopped part-way by the file size limit",
       [&] { tqv::testing::WriteFile(file, "old document"); }, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    c.place();
    const auto kind = std::filesystem::symlink_status(file).type();
    bool printed = false;
    {
      const tqv::testing::FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.set());
      printed = PrintAPageTo(file);
    }
    EXPECT_FALSE(printed);
    tqv::testing::ExpectLeftAsItWas(file, kind, "old document");
  }
  std::filesystem::remove_all(file);
}

// A print to a file killed half-way leaves its temporary beside the file:
// the next print to the same name takes it away, and only what a print that
// has ended left (a running writer's, a person's file of a like name stay).
TEST_F(PrintTest, APrintToAFileTakesAwayWhatAKilledPrintOfItLeft) {
  const auto file = machine_.root() / "printed.pdf";
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  int status = 0;
  ::waitpid(dead, &status, 0);
  const std::string left = "printed.pdf.tmp-" + std::to_string(dead) + "-Ab12Cd";
  const std::string running = "printed.pdf.tmp-" + std::to_string(::getpid()) + "-Zz9Yy8";
  const std::string persons = "printed.pdf.tmp-notes";
  for (const std::string& name : {left, running, persons}) tqv::testing::WriteFile(machine_.root() / name, name);
  EXPECT_TRUE(PrintAPageTo(file));
  EXPECT_FALSE(std::filesystem::exists(machine_.root() / left));
  for (const std::string& name : {running, persons})
    EXPECT_EQ(tqv::testing::ReadFile(machine_.root() / name), name) << name;
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

int g_abortCalls = 0;
BOOL CALLBACK_AbortAfterTwo(HDC, int) { return ++g_abortCalls < 2; }

TEST_F(PrintTest, EscapesDriveADocumentAndAbortProcedureStopsIt) {
  HDC dc = CreateDCA("PLOT", "Plotter", "COM2:", nullptr);
  ASSERT_NE(dc, nullptr);
  POINT phys;
  ASSERT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &phys), 0);
  EXPECT_EQ(phys.x, 2480);
  WORD query = NEWFRAME;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof(query), reinterpret_cast<LPCSTR>(&query), nullptr), 1);
  const char name[] = "Escaped";
  ASSERT_GT(Escape(dc, STARTDOC, static_cast<int>(sizeof(name) - 1), name, nullptr), 0);
  TextOutA(dc, 100, 100, "first", 5);
  ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  TextOutA(dc, 100, 100, "second", 6);
  ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);  // the empty third page is dropped
  auto jobs = tqv::print::FinishedJobs();
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back().pages, 2);
  EXPECT_EQ(jobs.back().docName, "Escaped");
  EXPECT_EQ(PdfPages(jobs.back().file), 2);

  // The abort procedure answers "stop" after the first page.
  g_abortCalls = 0;
  size_t before = tqv::print::FinishedJobs().size();
  ASSERT_GT(Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&CALLBACK_AbortAfterTwo), nullptr), 0);
  ASSERT_GT(Escape(dc, STARTDOC, 5, "Abort", nullptr), 0);
  EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
  EXPECT_EQ(tqv::print::FinishedJobs().size(), before);
  DeleteDC(dc);
}

TEST_F(PrintTest, DeviceModeTurnsThePageAndAbortDocLeavesNoFile) {
  HANDLE printer = nullptr;
  char name[] = "Office Laser";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  LONG size = DocumentPropertiesA(nullptr, printer, name, nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(sizeof(DEVMODEA)));
  DEVMODEA mode;
  ASSERT_EQ(DocumentPropertiesA(nullptr, printer, name, &mode, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(mode.dmOrientation, DMORIENT_PORTRAIT);
  mode.dmFields = DM_ORIENTATION;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  ASSERT_EQ(DocumentPropertiesA(nullptr, printer, name, &mode, &mode, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  ClosePrinter(printer);
  HDC dc = CreateDCA("HPPCL", name, nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 3508);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 2480);
  std::string file = Out("aborted.pdf");
  DOCINFOA di;
  di.lpszDocName = "Aborted";
  di.lpszOutput = file.c_str();
  ASSERT_GT(StartDocA(dc, &di), 0);
  StartPage(dc);
  Rectangle(dc, 10, 10, 100, 100);
  EXPECT_GT(AbortDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_FALSE(std::filesystem::exists(file));
  for (auto& e : std::filesystem::directory_iterator(machine_.root())) {
    EXPECT_EQ(e.path().filename().string().find("aborted.pdf"), std::string::npos);
  }
}

// A document that ends without a page prints nothing: EndDoc takes it, no
// file is written or left behind, and the job list holds it with no pages
// and no file; so with StartDoc .. EndDoc and with the escapes (whose
// STARTDOC opens a page that nothing is drawn on). A page started and ended
// is a page, even with nothing drawn on it.
TEST_F(PrintTest, ADocumentWithoutPagesWritesNoFile) {
  HDC dc = CreateDCA("HPPCL", "Office Laser", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const std::string file = Out("empty.pdf");
  DOCINFOA di;
  di.lpszDocName = "Empty";
  di.lpszOutput = file.c_str();
  const size_t before = tqv::print::FinishedJobs().size();
  ASSERT_GT(StartDocA(dc, &di), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_GT(Escape(dc, STARTDOC, 5, "Empty", nullptr), 0);
  EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  auto jobs = tqv::print::FinishedJobs();
  ASSERT_EQ(jobs.size(), before + 2);
  for (size_t i = before; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].docName, "Empty");
    EXPECT_EQ(jobs[i].pages, 0);
    EXPECT_EQ(jobs[i].file, "") << "a document without pages has no file";
  }
  for (auto& e : std::filesystem::directory_iterator(machine_.root()))
    EXPECT_EQ(e.path().filename().string().find("empty.pdf"), std::string::npos) << e.path();
  auto spool = tqv::fs::ToNative(tqv::print::SpoolDir());
  ASSERT_TRUE(spool);
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(*spool) || std::filesystem::is_empty(*spool, ec));
  // A file of that name from before is left as it was.
  tqv::testing::WriteFile(file, "earlier");
  ASSERT_GT(StartDocA(dc, &di), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_EQ(tqv::testing::ReadFile(file), "earlier");

  ASSERT_GT(StartDocA(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(tqv::print::FinishedJobs().back().pages, 1);
  EXPECT_EQ(tqv::print::FinishedJobs().back().file, file);
  EXPECT_EQ(PdfPages(file), 1);
}

// The same calls on a screen context and on a printer page.
void DrawScene(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 400, -300, nullptr);
  SetViewportOrgEx(dc, 20, 320, nullptr);
  IntersectClipRect(dc, 0, 1000, 500, 0);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 1000, 1000);
  TextOutA(dc, 100, 500, "Clipped curve", 13);
}

TEST_F(PrintTest, TheSameDrawingGoesToPngAndToAPdfPage) {
  HDC screen = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  DrawScene(screen);
  auto onScreen = tqv::gdi::TakeRecords(screen);
  DeleteDC(screen);
  ASSERT_EQ(onScreen.size(), 2u);
  EXPECT_EQ(onScreen[0].points[0].x, 20);
  EXPECT_EQ(onScreen[0].points[0].y, 320);
  EXPECT_EQ(onScreen[0].points[1].x, 420);
  EXPECT_EQ(onScreen[0].points[1].y, 20);
  EXPECT_EQ(onScreen[0].clip.left, 20);
  EXPECT_EQ(onScreen[0].clip.right, 220);
  EXPECT_EQ(onScreen[0].clip.top, 20);
  EXPECT_EQ(onScreen[0].clip.bottom, 320);
  std::string png = Out("scene.png");
  ASSERT_TRUE(tqv::gdi::RenderPng(onScreen, 450, 350, png));
  EXPECT_TRUE(std::filesystem::file_size(png) > 100);

  HDC dc = CreateDCA("HPPCL", "Office Laser", nullptr, nullptr);
  std::string file = Out("scene.pdf");
  DOCINFOA di;
  di.lpszOutput = file.c_str();
  ASSERT_GT(StartDocA(dc, &di), 0);
  StartPage(dc);
  DrawScene(dc);
  const auto& onPaper = tqv::gdi::Records(dc);
  ASSERT_EQ(onPaper.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(onPaper[0].points[i].x, onScreen[0].points[i].x);
    EXPECT_EQ(onPaper[0].points[i].y, onScreen[0].points[i].y);
  }
  EXPECT_EQ(onPaper[1].text, "Clipped curve");
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(PdfPages(file), 1);
  std::string text = tqv::testing::CommandOutput("pdftotext '" + file + "' - 2>&1");
  EXPECT_NE(text.find("Clipped curve"), std::string::npos) << text;
}

}  // namespace

namespace {

// The device mode has the Windows byte layout: the display position shares
// its words with the paper fields, and the fields after the display
// frequency end at byte 156.
TEST(DevModeLayout, PositionWordsOverlayThePaperFields) {
  DEVMODEA mode;
  EXPECT_EQ(mode.dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(offsetof(DEVMODEA, dmFields), 40u);
  EXPECT_EQ(offsetof(DEVMODEA, dmColor), 60u);
  EXPECT_EQ(offsetof(DEVMODEA, dmFormName), 70u);
  EXPECT_EQ(offsetof(DEVMODEA, dmDisplayFrequency), 120u);
  EXPECT_EQ(offsetof(DEVMODEA, dmICMMethod), 124u);
  EXPECT_EQ(offsetof(DEVMODEA, dmPanningHeight), 152u);
  EXPECT_EQ(mode.dmPosition.x, 0);
  EXPECT_EQ(mode.dmPrintQuality, 0);
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  mode.dmPaperSize = DMPAPER_A4;
  mode.dmPaperLength = -4;
  mode.dmPaperWidth = 1;
  EXPECT_EQ(static_cast<DWORD>(mode.dmPosition.x), 0x00090002u);
  EXPECT_EQ(static_cast<DWORD>(mode.dmPosition.y), 0x0001FFFCu);
  DEVMODEA copy = mode;
  copy.dmPosition.x = 0x00050001;
  EXPECT_EQ(copy.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(copy.dmPaperSize, 5);
  EXPECT_EQ(copy.dmPaperLength, -4);
}

}  // namespace
