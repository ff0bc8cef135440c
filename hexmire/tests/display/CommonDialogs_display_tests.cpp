// The zone plotter's file, print and page set-up dialogs on an X11 display
// (an Xvfb of the test's own): the frame runs its own loop in the test's
// thread, and a person opens each command with keys and clicks and answers
// its dialog; the test looks at the file or the print that results.
#include <cmath>
#include <fstream>

#include "hexmire/Resources.h"
#include "hexmire/tests/display/display_fixture.h"
#include "platform/print/print.h"
#include "platform/ui/common_dialogs.h"

namespace hexmire::testing {
namespace {

using tqv::testing::Person;

TEST_F(HexmireDisplayTest, PrintWithCtrlPAndThePersonsPrinterMakesAPdf) {
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND frame = ShownFrame();
    if (!frame) return;
    p.Keys(frame, {"ctrl+p"});
    HWND dlg = p.WaitForWindow("Print");
    if (!dlg) return;
    // The default printer is shown; the person takes the PDF printer.
    p.Keys(dlg, {"Down", "Return"});
    answered = true;
  });
  bool printed = Serve([] { return !tqv::print::FinishedJobs().empty(); });
  person.Join();
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(printed);
  auto jobs = tqv::print::FinishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, "Tqv PDF Printer");
  EXPECT_EQ(jobs[0].pages, 1);
  std::ifstream pdf(jobs[0].file, std::ios::binary);
  std::string head(4, '\0');
  pdf.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  EXPECT_GT(std::filesystem::file_size(jobs[0].file), 1000u);
}

TEST_F(HexmireDisplayTest, OpenFaultDataFromTheFileMenuLoadsThePersonsFile) {
  tqv::testing::WriteFile(Installed() / "Faults" / "mine.ini",
                          "[Faults]\r\nOne=10\t0\t10\t-120\t10\t120\t1\t-75\t1\t165\t1\t45\r\n");
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND dlg = FromFileMenu(p, 0, "Open fault data");  // File / Open faults...
    if (!dlg) return;
    // Into the folder, then the file by its name (the extension is the default one).
    p.Type(dlg, "Faults\n");
    p.Type(dlg, "mine\n");
    answered = true;
  });
  // The sample's own faults are loaded at the start: the person's replace them.
  auto mine = [&] { return plot().m_faults.GetSize() == 1 && plot().m_faults.GetAt(0)->m_name == "One"; };
  bool loaded = Serve(mine);
  person.Join();
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(plot().m_faults.GetAt(0)->m_name, "One");
  EXPECT_EQ(plot().m_faultsShown, 1);
  EXPECT_EQ(app_->m_data.m_faultFile, std::string(kInstalled) + "\\Faults\\mine.ini");
  EXPECT_EQ(Host().fileDialogOpen, 0);
}

TEST_F(HexmireDisplayTest, PageSetupKeepsThePersonsPrinterAndMargins) {
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND dlg = FromFileMenu(p, 3, "Page Setup");  // File / Page setup...
    if (!dlg) return;
    p.Keys(dlg, {"Down"});           // the PDF printer
    p.Click(GetDlgItem(dlg, 1057));  // landscape
    p.Click(GetDlgItem(dlg, 1156));  // the top margin
    p.Keys(dlg, {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    p.Type(dlg, "30\n");
    answered = true;
  });
  PageSetup& ps = app_->m_pageSetup;
  bool taken = Serve([&] { return ps.margins.top == 3000; });
  person.Join();
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(taken);
  auto* names = static_cast<const char*>(GlobalLock(ps.devNames));
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names + reinterpret_cast<const DEVNAMES*>(names)->wDeviceOffset, "Tqv PDF Printer");
  GlobalUnlock(ps.devNames);
  auto* mode = static_cast<const DEVMODEA*>(GlobalLock(ps.devMode));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_STREQ(mode->dmDeviceName, "Tqv PDF Printer");
  GlobalUnlock(ps.devMode);
  EXPECT_GT(ps.paperSize.x, ps.paperSize.y);
}

TEST_F(HexmireDisplayTest, TheBackgroundsColourFromTheColourDialog) {
  std::atomic<bool> answered{false};
  HWND view = view_->m_hWnd;
  Person person([&](Person& p) {
    HWND frame = ShownFrame();
    if (!frame) return;
    p.ClickAt(frame, Person::InRoot(view, POINT{20, 400}), 3);  // on the background
    HWND menu = p.WaitForWindow("TqvMenuWindow", nullptr);
    if (!menu) return;
    p.Keys(frame, {"Down", "Down", "Return"});  // Format...
    HWND format = p.WaitForWindow("Format background");
    if (!format) return;
    p.Click(GetDlgItem(format, 1012));  // Colour...
    HWND colour = p.WaitForWindow("Color");
    if (!colour) return;
    p.Click(GetDlgItem(colour, 720 + 8));  // red
    p.Click(GetDlgItem(colour, IDOK));
    tqv::testing::WaitUntil([&] { return !IsWindowVisible(colour); }, 20000);
    p.Click(GetDlgItem(format, IDOK));
    answered = true;
  });
  bool taken = Serve([&] { return plot().m_background == RGB(255, 0, 0); });
  person.Join();
  ASSERT_TRUE(answered.load());
  EXPECT_TRUE(taken);
}

TEST_F(HexmireDisplayTest, ExportAllToRioWritesThePersonsFile) {
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND cut = FromFileMenu(p, 7, "RIO cut-off zones");  // File / Export all to RIO...
    if (!cut) return;
    p.Click(GetDlgItem(cut, 1029));  // do not cut
    p.Click(GetDlgItem(cut, IDOK));
    HWND dlg = p.WaitForWindow("Save RIO file");
    if (!dlg) return;
    p.Type(dlg, "C:\\Temp\\plot\n");
    answered = true;
  });
  const auto rio = machine_.driveC() / "Temp" / "plot.rio";
  bool written = Serve([&] { return std::filesystem::exists(rio) && !Host().fileDialogOpen; });
  person.Join();
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(written);
  std::string text = tqv::testing::ReadFile(rio);
  EXPECT_EQ(text.rfind("BEGIN TEST", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("DEVICE VKx700"), std::string::npos);
}

TEST_F(HexmireDisplayTest, SaveAndOpenConfigurationFromTheFileMenu) {
  const auto cfg = Installed() / "cfg.ini";
  std::filesystem::remove(cfg);
  std::atomic<bool> saved{false}, opened{false}, reopen{false};
  Person person([&](Person& p) {
    HWND frame = ShownFrame();
    if (!frame) return;
    if (!p.PickFromFirstMenu(frame, 2)) return;  // File / Save Config
    saved = true;
    if (!tqv::testing::WaitUntil([&] { return reopen.load(); }, 30000)) return;
    opened = p.PickFromFirstMenu(frame, 1);  // File / Open Config
  });
  ASSERT_TRUE(Serve([&] { return saved && std::filesystem::exists(cfg); }));
  // The view changes; Open Config takes the saved one back.
  const double scale = plot().m_scale;
  plot().m_scale = scale * 2;
  reopen = true;
  bool back = Serve([&] { return opened && std::abs(plot().m_scale - scale) < scale * 1e-3; });
  person.Join();
  EXPECT_TRUE(back);
}

TEST_F(HexmireDisplayTest, ThePrinterChosenInPageSetupServesEveryPrint) {
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND setup = FromFileMenu(p, 3, "Page Setup");  // File / Page setup...
    if (!setup) return;
    HWND frame = frame_->m_hWnd;
    p.Keys(setup, {"Down", "Return"});  // the PDF printer
    tqv::testing::WaitUntil([&] { return !IsWindowVisible(setup); }, 20000);
    for (int i = 0; i < 2; ++i) {
      p.Keys(frame, {"ctrl+p"});
      HWND dlg = p.WaitForWindow("Print");
      if (!dlg) return;
      p.Keys(dlg, {"Return"});  // the printer the dialog shows
      tqv::testing::WaitUntil([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, 20000);
    }
    answered = true;
  });
  bool printed = Serve([] { return tqv::print::FinishedJobs().size() == 2; });
  person.Join();
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(printed);
  auto jobs = tqv::print::FinishedJobs();
  EXPECT_EQ(jobs[0].printer, "Tqv PDF Printer");
  EXPECT_EQ(jobs[1].printer, "Tqv PDF Printer");
}

}  // namespace
}  // namespace hexmire::testing
