// A whole terminal of the sample module, fetched from the started module
// server as the parameter tool client fetches it, printed on the PDF
// printer and into the print file. The PDF is read back with the poppler
// tools; the print file is compared with a golden file.
#include <cairo.h>

#include <cstring>
#include <sstream>

#include "inkwell/HeaderInfo.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/PrintJob.h"
#include "terminal_fixture.h"

namespace {

using namespace inkwell;
using inktest::ComPtr;
using inktest::TerminalTest;

class TerminalPrintTest : public TerminalTest {
 protected:
  // The settings of a first print on the default printer, and the
  // environment file written from the tree, as Print makes them.
  PrintOptions Prepare(IStorage* tree, DEVMODEA* mode) {
    PrintOptions o;
    bool first = false;
    EXPECT_EQ(LoadPrintSettings(o.choices, first), S_OK);
    EXPECT_TRUE(first);
    EXPECT_EQ(SaveDevMode(tqv::print::DefaultDevMode("PDF")), S_OK);
    EXPECT_EQ(LoadDevMode(*mode), S_OK);
    mode->dmDriverExtra = 0;
    EXPECT_EQ(WriteEnvironmentFile(tree, QmtBase("EnvironmentPath")), S_OK);
    o.environment = EnvironmentValues::Read(QmtBase("EnvironmentPath"));
    o.texts = Texts();
    return o;
  }
};

struct Png {
  cairo_surface_t* s = nullptr;
  explicit Png(const std::string& file) : s(cairo_image_surface_create_from_png(file.c_str())) {}
  ~Png() { cairo_surface_destroy(s); }
  bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s); }
  int height() const { return cairo_image_surface_get_height(s); }
  std::uint32_t at(int x, int y) const {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v & 0xFFFFFF;
  }
  bool dark(int x, int y) const {
    std::uint32_t v = at(x, y);
    return ((v >> 16) & 0xFF) < 96 && ((v >> 8) & 0xFF) < 96 && (v & 0xFF) < 96;
  }
};

TEST_F(TerminalPrintTest, WholeTerminalOnThePdfPrinter) {
  ComPtr<IStorage> tree;
  ASSERT_EQ(module_.FetchPrintTree(tree), S_OK) << TakeError();
  DEVMODEA mode;
  PrintOptions o = Prepare(tree.Get(), &mode);
  EXPECT_EQ(o.environment.Get("COMP_NAME"), "ACME Power");
  HDC dc = CreateDCA("WINSPOOL", "PDF", nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  std::vector<int> totals;
  ASSERT_EQ(PrintOnPaper(tree.Get(), dc, QmtBase("PagelayoutPath"), o,
                         [&](int, int total, const std::vector<tqv::gdi::Record>&) { totals.push_back(total); }),
            S_OK)
      << TakeError();
  DeleteDC(dc);
  ASSERT_GE(totals.size(), 2u);
  const int pages = static_cast<int>(totals.size());
  for (int t : totals) EXPECT_EQ(t, pages);
  const std::string pdf = tqv::print::FinishedJobs().back().file;
  EXPECT_EQ(tqv::print::FinishedJobs().back().docName, "QMT Document");
  EXPECT_EQ(inktest::PdfPages(pdf), pages);

  // The text of each page: its number of the total, the header values, and
  // on the way numbered headings and rows with values and enumeration texts.
  std::string all = inktest::CommandOutput("pdftotext -layout '" + pdf + "' -");
  std::vector<std::string> texts;
  std::stringstream split(all);
  for (std::string page; std::getline(split, page, '\f');) texts.push_back(page);
  ASSERT_GE(static_cast<int>(texts.size()), pages);
  for (int i = 0; i < pages; ++i) {
    const std::string& t = texts[i];
    EXPECT_NE(t.find(std::to_string(i + 1) + "(" + std::to_string(pages) + ")"), std::string::npos) << i;
    for (const char* v : {"ACME Power", "Relay settings", "Station A Bay 3", "J. Smith", "K. Jones", "DOC-42",
                          "Station/Bay", "Prepared by", "Document number", "Page", "Date"})
      EXPECT_NE(t.find(v), std::string::npos) << v << " on page " << i + 1;
  }
  for (const char* v : {"1. ", "1.1. ", "2. ", "Parameter", "QMT", "Terminal", "Unit", "Description", "50 Hz"})
    EXPECT_NE(all.find(v), std::string::npos) << v;

  // The first page in pixels: frame lines and the logo where the layout
  // puts them at 300 dpi (layout units / 2).
  const std::string out = (machine_.root() / "page1").string();
  inktest::CommandOutput("pdftoppm -r 300 -png -f 1 -singlefile '" + pdf + "' '" + out + "'");
  Png png(out + ".png");
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), 3508);
  EXPECT_EQ(png.height(), 2480);
  EXPECT_TRUE(png.dark(121, 1200));    // outer frame, left edge at 120, pen 3
  EXPECT_TRUE(png.dark(1800, 121));    // outer frame, top edge
  EXPECT_TRUE(png.dark(1800, 320));    // line under the header band
  EXPECT_TRUE(png.dark(937, 2100));    // title block column line at 937
  EXPECT_FALSE(png.dark(1800, 200));   // inside the header band, away from texts
  // Logo at (150, 148), 450 x 144: navy field and the yellow bolt.
  EXPECT_EQ(png.at(150 + 190 * 450 / 200, 148 + 32 * 144 / 64), 0x1F3A5Fu);
  EXPECT_EQ(png.at(150 + 40 * 450 / 200, 148 + 20 * 144 / 64), 0xFFC81Eu);
}

TEST_F(TerminalPrintTest, WholeTerminalIntoThePrintFile) {
  ComPtr<IStorage> tree;
  ASSERT_EQ(module_.FetchPrintTree(tree), S_OK) << TakeError();
  DEVMODEA mode;
  PrintOptions o = Prepare(tree.Get(), &mode);
  const std::string file = "C:\\Temp\\Terminal P1.txt";
  ASSERT_EQ(PrintToFile(tree.Get(), file, o, GUID_NULL), S_OK) << TakeError();
  const std::string golden = tqv::testing::ReadFile(tqv::testing::SourceDir() / "inkwell/tests/data/terminal_P1.txt");
  const std::string printed = Read(file);
  if (printed != golden) tqv::testing::WriteFile(tqv::testing::BuildBin() / "../tests/terminal_P1.actual.txt", printed);
  EXPECT_EQ(printed, golden) << "the print differs from the golden file; see build/tests/terminal_P1.actual.txt";
  // The last column holds each parameter's description, and its head says so.
  EXPECT_NE(printed.find("\tParameter\tQMT\tTerminal\tUnit\tDescription\t\r\n"), std::string::npos);
  EXPECT_NE(printed.find("\tRated frequency\t50 Hz\t-           \tHz\tRated frequency of the network\t\r\n"),
            std::string::npos);
}

}  // namespace
