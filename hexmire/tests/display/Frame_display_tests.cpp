// The zone plotter's frame on an X11 display, used by a person: the print
// preview shows the page that printing makes and Esc closes it, the status
// bar's message pane comes back to "Ready" after a command the person
// cancelled, the STCND dialog says which row still needs its choice and
// opens centred on the plotter, and the Load parameters dialog checks the
// values only where they are used.

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "hexmire/Dialogs.h"
#include "hexmire/PrintPreview.h"
#include "hexmire/Resources.h"
#include "hexmire/tests/display/display_fixture.h"
#include "platform/gdi/record.h"
#include "platform/print/print.h"
#include "platform/testing/screen_snapshot.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/snapshot.h"

namespace hexmire::testing {
namespace {

// How much of each cell of a page is drawn on (any colour channel below
// 160), the page cut into cols x rows cells.
std::vector<double> Ink(const tqv::gdi::Pixels& page, int cols, int rows) {
  std::vector<double> ink(static_cast<size_t>(cols) * rows, 0.0);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const std::uint32_t v = page.at(x, y);
      const bool dark = ((v >> 16) & 0xFF) < 160 || ((v >> 8) & 0xFF) < 160 || (v & 0xFF) < 160;
      if (dark) ink[static_cast<size_t>(y * rows / page.height) * cols + x * cols / page.width] += 1;
    }
  }
  const double cell = static_cast<double>(page.width) * page.height / (cols * rows);
  for (double& v : ink) v /= cell;
  return ink;
}

// The part of a window's picture (its whole window rectangle) inside r, a
// rectangle of its client area.
tqv::gdi::Pixels ClientPart(HWND hwnd, const RECT& r) {
  const tqv::gdi::Pixels all = tqv::ui::RenderWindow(hwnd);
  RECT window;
  GetWindowRect(hwnd, &window);
  POINT client{0, 0};
  ClientToScreen(hwnd, &client);
  const int dx = client.x - window.left, dy = client.y - window.top;
  tqv::gdi::Pixels out;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.data.push_back(all.at(x + dx, y + dy));
  return out;
}

std::string StatusMessage(HWND bar) {
  char text[256] = "";
  SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  return text;
}

TEST_F(HexmireDisplayTest, PrintPreviewShowsThePrintedPageAndEscClosesIt) {
  ShowGroups({0, 1});
  std::atomic<bool> looked{false}, closed{false}, answered{false};
  std::atomic<HWND> shown{nullptr};
  Person person([&](Person& p) {
    HWND preview = PreviewFromFileMenu(p);
    if (!preview) return;
    shown = preview;
    if (!tqv::testing::WaitUntil([&] { return looked.load(); }, 60000)) return;
    p.Keys(preview, {"Escape"});
    closed = true;
    // The same page printed on the printer the preview showed.
    HWND frame = ShownFrame();
    if (!frame) return;
    p.Keys(frame, {"ctrl+p"});
    HWND dlg = p.WaitForWindow("Print");
    if (!dlg) return;
    p.Keys(dlg, {"Return"});
    answered = true;
  });
  tqv::gdi::Pixels previewPage;
  const bool open = Serve([&] { return shown.load() && view_->PreviewOpen() && Person::Viewable(shown.load()); });
  if (open) {
    RedrawWindow(shown.load(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    previewPage = ClientPart(shown.load(), view_->Preview()->PageRect());
  }
  looked = true;
  const bool ended = open && Serve([&] { return closed && !view_->PreviewOpen(); });
  const bool printed = ended && Serve([] { return !tqv::print::FinishedJobs().empty(); });
  person.Join();
  ASSERT_TRUE(open);
  ASSERT_TRUE(ended) << "Esc left the preview open";
  EXPECT_EQ(app_->MainWindow(), frame_->m_hWnd);
  EXPECT_TRUE(IsWindowVisible(frame_->m_hWnd));
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(printed);

  // The printed page, made into pixels of the preview's page size by an
  // outside tool, is drawn where the preview draws.
  const std::string base = (machine_.root() / "printed").string();
  ASSERT_EQ(Person::Run({"pdftoppm", "-png", "-singlefile", "-scale-to-x", std::to_string(previewPage.width),
                         "-scale-to-y", std::to_string(previewPage.height), tqv::print::FinishedJobs()[0].file, base}),
            0);
  tqv::gdi::Pixels paper;
  ASSERT_TRUE(tqv::gdi::DecodePng(tqv::testing::ReadFile(base + ".png"), &paper));
  ASSERT_EQ(paper.width, previewPage.width);
  ASSERT_EQ(paper.height, previewPage.height);
  const int cols = 16, rows = 22;
  const std::vector<double> onScreen = Ink(previewPage, cols, rows), onPaper = Ink(paper, cols, rows);
  int differ = 0;
  double inkOnPaper = 0;
  for (size_t i = 0; i < onPaper.size(); ++i) {
    differ += std::fabs(onScreen[i] - onPaper[i]) > 0.04;
    inkOnPaper += onPaper[i];
  }
  EXPECT_GT(inkOnPaper, 1.0) << "the printed page is empty";
  EXPECT_LE(differ, cols * rows / 50) << "cells of the preview unlike the printed page";
}

TEST_F(HexmireDisplayTest, TheStatusBarSaysReadyAgainAfterACancelledCommandOrMenu) {
  HWND bar = frame_->StatusBar();
  std::atomic<int> step{0};
  Person person([&](Person& p) {
    // File / Open faults..., then the dialog is cancelled.
    HWND dlg = FromFileMenu(p, 0, "Open fault data");
    if (!dlg) return;
    p.Keys(dlg, {"Escape"});
    step = 1;
    if (!tqv::testing::WaitUntil([&] { return step.load() == 2; }, 60000)) return;
    // The View menu opened from the keyboard (its first prompt shows), then
    // closed with Esc.
    HWND frame = ShownFrame();
    if (!frame) return;
    p.Keys(frame, {"alt+v"});
    if (!tqv::testing::WaitUntil([] { return FindWindowA("TqvMenuWindow", nullptr) != nullptr; }, 20000)) return;
    p.Keys(frame, {"Escape", "Escape"});
    step = 3;
  });
  const bool cancelled = Serve([&] { return step.load() == 1 && !Host().fileDialogOpen; });
  const std::string afterDialog = StatusMessage(bar);
  step = 2;
  const bool menuClosed =
      cancelled && Serve([&] { return step.load() == 3 && !FindWindowA("TqvMenuWindow", nullptr); });
  const std::string afterMenu = StatusMessage(bar);
  person.Join();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(afterDialog, "Ready");
  ASSERT_TRUE(menuClosed);
  EXPECT_EQ(afterMenu, "Ready");
}

TEST_F(HexmireDisplayTest, StcndOkWithARowUnsetNamesTheRowAndKeepsTheDialog) {
  const std::vector<std::string> rows = {"1\tZ1 Zone 1", "2\tZ2 Zone 2"};
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("STCND Settings");
    if (!dlg) return;
    // OK with both rows unset, then with the first row answered.
    for (int row = 0; row < 2; ++row) {
      p.Keys(dlg, {"Return"});
      HWND box = p.WaitForWindow("#32770", "Plotvane", dlg);
      if (!box) return;
      p.Keys(box, {"Return"});
      if (!tqv::testing::WaitUntil([&] { return !IsWindow(box); }, 20000)) return;
      // The focus is on the row's first choice: Space takes STCNDZ.
      p.Keys(dlg, {"space"});
    }
    p.Keys(dlg, {"Return"});
    answered = true;
  });
  std::vector<int> answers;
  const INT_PTR result = RunStcndDialog(frame_->m_hWnd, rows, answers);
  person.Join();
  ASSERT_TRUE(answered.load());
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(answers, (std::vector<int>{0, 0}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Choose STCNDZ or STCNDI for the zone \"1 Z1 Zone 1\".",
                                               "Choose STCNDZ or STCNDI for the zone \"2 Z2 Zone 2\"."}));
}

// The dialog widens its rows' column for long zone texts as it opens, and
// still opens centred on the plotter, on the screen as the person sees it.
TEST_F(HexmireDisplayTest, TheStcndDialogOpensCentredOnThePlotter) {
  const std::vector<std::string> rows = {"1\tZ1 Zone 1 of the distance protection, forward",
                                         "2\tZ2 Zone 2 of the distance protection, reverse"};
  tqv::testing::Geometry frame, dialog;
  std::atomic<bool> seen{false};
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("STCND Settings");
    if (!dlg) return;
    const std::string display = tqv::testing::XvfbEnvironment::server.display;
    seen = tqv::testing::WindowGeometry(display, std::stoul(Person::Id(frame_->m_hWnd)), &frame) &&
           tqv::testing::WindowGeometry(display, std::stoul(Person::Id(dlg)), &dialog);
    tqv::testing::KeepScreen(display, "placement-stcnd-on-the-plotter.png");
    p.Keys(dlg, {"Escape"});
  });
  std::vector<int> answers;
  RunStcndDialog(frame_->m_hWnd, rows, answers);
  person.Join();
  ASSERT_TRUE(seen.load());
  EXPECT_NEAR(dialog.x + dialog.width / 2, frame.x + frame.width / 2, 1) << "dialog " << dialog.x << "+" << dialog.width
                                                                          << ", plotter " << frame.x << "+"
                                                                          << frame.width;
  EXPECT_NEAR(dialog.y + dialog.height / 2, frame.y + frame.height / 2, 1);
}

// Without manual input the load values are not used: OK takes the dialog
// even when the stored reach is out of range (its edit is disabled, so a
// range message about it would leave the person no way on). With manual
// input the same reach is refused, and the person mends it in its edit.
TEST_F(HexmireDisplayTest, LoadParametersCheckTheValuesOnlyWithManualInput) {
  settings().m_loadZoneMode = 0;
  settings().m_rLd = 0;
  settings().m_argLd = 30;
  std::atomic<int> step{0};
  std::atomic<bool> firstRead{false};  // the test has read the settings the first round left
  Person person([&](Person& p) {
    HWND frame = ShownFrame();
    if (!frame) return;
    // Tools / Configuration of load zone..., then Enter (OK).
    p.Keys(frame, {"alt+t", "c"});
    HWND dlg = p.WaitForWindow("Load parameters");
    if (!dlg) return;
    p.Keys(dlg, {"Return"});
    HWND box = nullptr;
    tqv::testing::WaitUntil(
        [&] { return !IsWindow(dlg) || (box = FindWindowA("#32770", "Plotvane")) != nullptr; }, 20000);
    if (box) {  // refused: the person gives up
      p.Keys(box, {"Return"});
      tqv::testing::WaitUntil([&] { return !IsWindow(box); }, 20000);
      p.Keys(dlg, {"Escape"});
      step = -1;
      return;
    }
    step = 1;
    // The second round's dialog runs its loop on the test's thread: it
    // starts once the test has read what the first round left.
    if (!tqv::testing::WaitUntil([&] { return firstRead.load(); }, 20000)) return;
    // Again, with manual input on: the reach of 0 is refused, the focus is
    // in its edit, where the person types a reach in range.
    p.Keys(frame, {"alt+t", "c"});
    dlg = p.WaitForWindow("Load parameters");
    if (!dlg) return;
    p.Click(GetDlgItem(dlg, 1017));
    if (!tqv::testing::WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dlg, 1009)); }, 20000)) return;
    p.Keys(dlg, {"Return"});
    box = p.WaitForWindow("#32770", "Plotvane", dlg);
    if (!box) return;
    p.Keys(box, {"Return"});
    if (!tqv::testing::WaitUntil([&] { return !IsWindow(box); }, 20000)) return;
    p.Keys(dlg, {"End", "BackSpace"});
    p.Type(dlg, "12\n");
    step = 2;
  });
  const bool first = Serve([&] { return step.load() != 0; });
  const int firstStep = step.load();
  const int modeAfterFirst = settings().m_loadZoneMode;
  const double reachAfterFirst = settings().m_rLd;
  firstRead = true;
  const bool second =
      firstStep == 1 && Serve([&] { return step.load() == 2 && settings().m_loadZoneMode == 1; });
  person.Join();
  ASSERT_TRUE(first);
  EXPECT_EQ(firstStep, 1) << "OK without manual input was refused";
  EXPECT_EQ(modeAfterFirst, 0);
  EXPECT_EQ(reachAfterFirst, 0) << "the stored reach is kept";
  ASSERT_TRUE(second);
  EXPECT_DOUBLE_EQ(settings().m_rLd, 12);
  EXPECT_DOUBLE_EQ(settings().m_argLd, 30);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Enter a number between 1e-05 and 5000."});
}

}  // namespace
}  // namespace hexmire::testing
