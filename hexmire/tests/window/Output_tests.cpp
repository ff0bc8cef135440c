// Printing, the print preview and the clipboard copy: one page with rulers,
// plot and legend, the screen's view unchanged afterwards.
#include <algorithm>

#include "app_fixture.h"
#include "hexmire/tests/window/ruler_labels.h"
#include "hexmire/PrintPreview.h"
#include "hexmire/Resources.h"
#include "platform/gdi/record.h"
#include "platform/print/print.h"
#include "platform/text/numbers.h"
#include "platform/ui/clipboard_data.h"

namespace hexmire::testing {
namespace {

class OutputTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(tqv::print::InstallPrinter("PDF Printer", "winspool", "PDF:", true));
    ASSERT_TRUE(Start());
    ShowGroups({0});
    SetView(4, 300, 200);
  }
  std::vector<std::string> Texts(const std::vector<tqv::gdi::Record>& records) {
    std::vector<std::string> texts;
    for (const auto& r : records)
      if (r.op == tqv::gdi::Op::Text) texts.push_back(r.text);
    return texts;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

TEST_F(OutputTest, PrintingMakesOnePageAndLeavesTheViewAsItWas) {
  plot().m_gridStep = 12.5;
  automation::AnswerPrintDialog({});
  view_->OnCommand(cmd::kPrint);  // no repaint in between: the state is the print's
  auto jobs = tqv::print::FinishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].docName, "Plotvane");
  EXPECT_EQ(jobs[0].pages, 1);
  EXPECT_EQ(jobs[0].printer, "PDF Printer");
  EXPECT_GT(std::filesystem::file_size(jobs[0].file), 1000u);
  EXPECT_DOUBLE_EQ(plot().m_scale, 4);
  EXPECT_EQ(plot().m_originX, 300);
  EXPECT_EQ(plot().m_originY, 200);
  // The screen's grid step as the rulers last made it.
  EXPECT_DOUBLE_EQ(plot().m_gridStep, 12.5);
  EXPECT_EQ(app_->m_clip, 1);
}

TEST_F(OutputTest, ThePageHasRulersPlotLegendAndAFrame) {
  DEVMODEA mode = tqv::print::DefaultDevMode("PDF Printer");
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::print::DeviceFor(mode));
  PrintInfo info;
  info.drawRect = RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  info.lastPage = 0xFFFF;
  double scale = plot().m_scale;
  view_->OnPrint(dc, info);
  EXPECT_EQ(info.lastPage, 1);
  EXPECT_DOUBLE_EQ(plot().m_scale, scale);
  auto records = tqv::gdi::TakeRecords(dc);
  auto texts = Texts(records);
  EXPECT_TRUE(Has(texts, "[Ohms/Loop]"));
  // The legend beside the plot; the TAB after the zone's number moves the
  // name to the tab stop, 8 average characters on.
  bool tabbed = false;
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    const auto &number = records[i], &name = records[i + 1];
    tabbed = tabbed || (number.op == tqv::gdi::Op::Text && number.text == "1" && name.op == tqv::gdi::Op::Text &&
                        name.text == "ZM1 Zone 1 Ph-Ph Loop" && name.points[0].y == number.points[0].y &&
                        name.points[0].x - number.points[0].x == 8 * number.font.charWidth);
  }
  EXPECT_TRUE(tabbed);
  EXPECT_TRUE(Has(texts, "0"));                         // ruler labels
  // The image is W + 16 + legend wide and fills the page's width; the
  // black frame closes the plot and rulers (W + 16 by H + 16).
  RECT c = ViewClient();
  int iw = c.right + 16 + CPlotArea::kDefaultLegendWidth;
  double k = double(info.drawRect.right) / iw;
  bool frame = false;
  for (const auto& r : records) {
    if (r.op != tqv::gdi::Op::Line || r.pen.color != 0 || r.points.size() != 2) continue;
    const POINT& a = r.points[0];
    const POINT& b = r.points[1];
    if (a.x == b.x && std::abs(a.x - static_cast<int>((c.right + 16) * k)) <= 2 && std::abs(b.y - a.y) > 100) frame = true;
  }
  EXPECT_TRUE(frame);
  DeleteDC(dc);
  // The legend below: its texts lie under the plot's frame.
  plot().m_legendPosition = 1;
  dc = tqv::gdi::CreateRecordingDC(tqv::print::DeviceFor(mode));
  view_->OnPrint(dc, info);
  int frameBottom = 0, legendTop = 1 << 30;
  for (const auto& r : tqv::gdi::TakeRecords(dc)) {
    if (r.op == tqv::gdi::Op::Text && r.text == "[Ohms/Loop]") frameBottom = std::max<int>(frameBottom, r.points[0].y);
    if (r.op == tqv::gdi::Op::Text && r.text.find("ZM1 Zone 1") != std::string::npos) legendTop = r.points[0].y;
  }
  EXPECT_GT(legendTop, frameBottom + static_cast<int>(c.bottom * k));
  DeleteDC(dc);
  plot().m_legendPosition = 0;
  // Margins that leave no room: nothing is drawn, and a box says so.
  app_->m_pageSetup.margins = RECT{15000, 15000, 15000, 15000};
  app_->m_pageSetup.paperSize = POINT{21000, 29700};
  dc = tqv::gdi::CreateRecordingDC(tqv::print::DeviceFor(mode));
  automation::AnswerByText("The page margins leave no room to print the plot", IDOK);
  view_->OnPrint(dc, info);
  EXPECT_TRUE(tqv::gdi::TakeRecords(dc).empty());
  DeleteDC(dc);
}

// With margins of 0 the rulers lie at the page's edge: a label at the
// start of an axis (the first on the left, the lowest on the right side)
// shows whole, its sign included, as every other label.
TEST_F(OutputTest, ThePagesRulerLabelsShowTheirSignsAtThePagesEdge) {
  app_->m_pageSetup.margins = RECT{0, 0, 0, 0};
  app_->m_pageSetup.minMargins = RECT{0, 0, 0, 0};
  app_->m_pageSetup.paperSize = POINT{21000, 29700};
  const RECT c = ViewClient();
  const int iw = c.right + 16, ih = c.bottom + 16;
  // A page as wide as the image and as high: one pixel of the page for one
  // of the image, its fonts as on the screen.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP page = CreateCompatibleBitmap(dc, iw, ih);
  HGDIOBJ old = SelectObject(dc, page);
  // The printing's scale and grid step for this screen scale; the origin
  // then puts a tick below zero 4 pixels after the start of each axis.
  plot().m_legendInOutput = 0;
  const double screenScale = 0.6;
  SetView(screenScale, 300, 200);
  view_->MakeNicePrintStep(dc, iw, 1.0);
  const double printScale = plot().m_scale, printStep = plot().m_gridStep;
  ASSERT_GT(printStep, 0);
  const int x0 = static_cast<int>(std::lround(4 * printStep * printScale)) + 4;
  const int y0 = c.bottom - 6 - static_cast<int>(std::lround(3 * printStep * printScale));
  plot().m_originX = x0;
  plot().m_originY = y0;
  const int negativeR = NegativeLabels(plot(), true), negativeX = NegativeLabels(plot(), false);
  ASSERT_GT(negativeR, 1);
  ASSERT_GT(negativeX, 1);
  SetView(screenScale, x0, y0);
  PrintInfo info;
  info.drawRect = RECT{0, 0, iw, ih};
  view_->OnPrint(dc, info);
  SelectObject(dc, old);
  auto px = tqv::gdi::BitmapPixels(page);
  DeleteObject(page);
  DeleteDC(dc);
  ASSERT_TRUE(px);
  std::vector<std::uint32_t> rgb = px->data;
  EXPECT_EQ(MinusSigns(DarkPart(rgb, px->width, 16, 0, c.right, 16), true), negativeR) << "R axis";
  EXPECT_EQ(MinusSigns(DarkPart(rgb, px->width, 0, 16, 16, c.bottom), false), negativeX) << "X axis";
}

// A small plot (the frame made small): the printing's grid step, a whole
// number of centimetres of paper, is about as wide as a label such as
// "-450" in the image. The first label of each axis, moved past its tick at
// the axis's start, and labels after it would run into each other: those
// are left out, and no two labels of the page meet, each shows its sign;
// the first one of each axis is there.
TEST_F(OutputTest, ThePagesRulerLabelsNeverRunIntoEachOther) {
  app_->m_pageSetup.margins = RECT{0, 0, 0, 0};
  app_->m_pageSetup.minMargins = RECT{0, 0, 0, 0};
  app_->m_pageSetup.paperSize = POINT{21000, 29700};
  plot().m_legendInOutput = 0;
  automation::Resize(frame_->m_hWnd, 420, 360);
  const RECT c = ViewClient();
  const int iw = c.right + 16, ih = c.bottom + 16;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP page = CreateCompatibleBitmap(dc, iw, ih);
  HGDIOBJ old = SelectObject(dc, page);
  tqv::gdi::SetRecording(dc, true);
  const double screenScale = 0.6;
  SetView(screenScale, 300, 200);
  view_->MakeNicePrintStep(dc, iw, 1.0);
  const double printScale = plot().m_scale, printStep = plot().m_gridStep;
  ASSERT_GT(printStep, 0);
  ASSERT_LT(printStep * printScale, 50) << "a step of " << printStep * printScale << " of the image's pixels";
  // On the page a tick below zero 4 pixels after the start of the R axis,
  // the lowest tick of the X axis 6 pixels above its end: the screen's
  // origin that printing moves there (it keeps the plot's centre in place).
  const double k = printScale / screenScale;
  const double px0 = std::lround(9 * printStep * printScale) + 4;
  const double py0 = c.bottom - 6 - std::lround(6 * printStep * printScale);
  const int x0 = static_cast<int>(std::lround(px0 / k + c.right / 2 * (1 - 1 / k)));
  const int y0 = static_cast<int>(std::lround(py0 / k + c.bottom / 2 * (1 - 1 / k)));
  SetView(screenScale, x0, y0);
  PrintInfo info;
  info.drawRect = RECT{0, 0, iw, ih};
  tqv::gdi::ClearRecords(dc);
  view_->OnPrint(dc, info);
  const std::vector<tqv::gdi::Record> drawn = tqv::gdi::TakeRecords(dc);
  SelectObject(dc, old);
  auto px = tqv::gdi::BitmapPixels(page);
  DeleteObject(page);
  DeleteDC(dc);
  ASSERT_TRUE(px);
  // The rulers' labels: those in the top ruler's band, and the turned ones.
  std::vector<tqv::gdi::Record> top, left;
  for (const auto& r : drawn) {
    if (r.op != tqv::gdi::Op::Text || r.points.empty()) continue;
    if (r.font.escapement == 900) left.push_back(r);
    else if (r.points[0].y <= 16) top.push_back(r);
  }
  const std::vector<LabelSpan> rSpans = LabelSpans(top, true), xSpans = LabelSpans(left, false);
  ASSERT_GE(rSpans.size(), 3u);
  ASSERT_GE(xSpans.size(), 3u);
  EXPECT_EQ(Overlapping(rSpans), "") << "R axis";
  EXPECT_EQ(Overlapping(xSpans), "") << "X axis";
  EXPECT_EQ(rSpans.front().text, tqv::text::Format("%g", -9 * printStep)) << "the first label of the R axis";
  EXPECT_EQ(xSpans.back().text, tqv::text::Format("%g", -6 * printStep)) << "the lowest label of the X axis";
  std::vector<std::uint32_t> rgb = px->data;
  EXPECT_EQ(MinusSigns(DarkPart(rgb, px->width, 16, 0, c.right, 16), true), Negative(rSpans)) << "R axis";
  EXPECT_EQ(MinusSigns(DarkPart(rgb, px->width, 0, 16, 16, c.bottom), false), Negative(xSpans)) << "X axis";
}

TEST_F(OutputTest, TheClipboardBitmapHasTheLegendBesideWhateverTheOptionSays) {
  RECT c = ViewClient();
  plot().m_legendPosition = 1;  // below: the copy still has it beside
  Command(cmd::kClipboard);
  HBITMAP bitmap = tqv::ui::GetClipboardBitmap(frame_->m_hWnd);
  ASSERT_NE(bitmap, nullptr);
  auto px = tqv::gdi::BitmapPixels(bitmap);
  EXPECT_EQ(px->width, CPlotArea::kDefaultLegendWidth + c.right + 16);
  EXPECT_EQ(px->height, c.bottom + 16);
  // The legend's first line sample in zone 1's colour (black) beside the plot.
  EXPECT_EQ(px->at(c.right + 16 + 20, 16 + 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(plot().m_legendPosition, 1);
  EXPECT_EQ(frame_->StatusText(), "Image stored to the Clipboard");
  DeleteObject(bitmap);
  // Without the legend the bitmap is the plot and rulers only.
  plot().m_legendInOutput = 0;
  Command(cmd::kClipboard);
  bitmap = tqv::ui::GetClipboardBitmap(frame_->m_hWnd);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(tqv::gdi::BitmapPixels(bitmap)->width, c.right + 16);
  DeleteObject(bitmap);
}

TEST_F(OutputTest, ThePreviewTakesActivationAndClosingItRestoresTheFrame) {
  Command(cmd::kPrintPreview);
  CPreviewFrame* preview = view_->Preview();
  ASSERT_NE(preview, nullptr);
  HWND p = preview->m_hWnd;
  EXPECT_TRUE(view_->PreviewOpen());
  EXPECT_EQ(app_->MainWindow(), p);
  EXPECT_FALSE(IsWindowVisible(frame_->m_hWnd));
  EXPECT_TRUE(IsZoomed(p));
  char title[32] = {};
  GetWindowTextA(p, title, sizeof title);
  EXPECT_STREQ(title, "Plotvane");
  // The page is drawn, scaled into the preview.
  RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  bool image = false;
  for (const auto& r : tqv::ui::LastDrawing(p)) image = image || r.op == tqv::gdi::Op::Image;
  EXPECT_TRUE(image);
  // Activation goes to the preview; nothing is read.
  WriteHandOver("broken");
  HWND other = CreateWindowExA(0, "Static", "Client", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  SendMessageA(frame_->m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(GetForegroundWindow(), p);
  EXPECT_TRUE(Boxes().empty());
  // The preview command again only brings it forward.
  Command(cmd::kPrintPreview);
  EXPECT_EQ(view_->Preview(), preview);
  // Closing it restores the frame.
  automation::Click(GetDlgItem(p, CPreviewFrame::kCloseButton));
  automation::Pump();
  EXPECT_FALSE(view_->PreviewOpen());
  EXPECT_EQ(view_->Preview(), nullptr);
  EXPECT_FALSE(IsWindow(p));
  EXPECT_EQ(app_->MainWindow(), frame_->m_hWnd);
  EXPECT_TRUE(IsWindowVisible(frame_->m_hWnd));
  EXPECT_EQ(GetForegroundWindow(), frame_->m_hWnd);
  DestroyWindow(other);
}

}  // namespace
}  // namespace hexmire::testing
