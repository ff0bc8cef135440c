// Page output: heading numbers, columns, two-line rows, labels, the fit
// rule and page totals, the frame, and printers that refuse.
#include <algorithm>

#include "bmp_files.h"
#include "inkwell/PrintDocument.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/PrintJob.h"
#include "inkwell_fixture.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/record.h"
#include "platform/print/print.h"
#include "platform/testing/pdf_info.h"
#include "platform/process/process.h"

namespace {

using namespace inkwell;
using inktest::InkwellTest;
using tqv::gdi::Op;
using tqv::gdi::Record;

// One drawn text reduced to its first point and its string; the defaulted equality lets whole
// vectors of them be compared in a single EXPECT_EQ.
struct DrawnText {
  int x, y;
  std::string text;
  bool operator==(const DrawnText&) const = default;
};
// Lets gtest print a mismatching DrawnText as "(x,y text)" in failure messages.
std::ostream& operator<<(std::ostream& os, const DrawnText& t) { return os << "(" << t.x << "," << t.y << " " << t.text << ")"; }

// What the page observer reported for one page: its number, the page total it was given, and every
// recorded drawing operation in drawing order.
struct Page {
  int number = 0, total = 0;
  std::vector<Record> drawn;
  // Keeps only Text records, in drawing order, and takes each one's first point as its position.
  std::vector<DrawnText> Texts() const {
    std::vector<DrawnText> out;
    for (const auto& r : drawn)
      if (r.op == Op::Text) out.push_back({r.points[0].x, r.points[0].y, r.text});
    return out;
  }
  // Returns the first Text record whose string matches exactly, or nullptr; the pointer points
  // into drawn, so it is valid only while drawn is unchanged.
  const Record* TextRecord(const std::string& text) const {
    for (const auto& r : drawn)
      if (r.op == Op::Text && r.text == text) return &r;
    return nullptr;
  }
};

// The arguments of one CPrintDocument::AddLine call; the defaults give a plain unnumbered level-0
// row of kind 0, and the tests use kind 1 for label rows.
struct Line {
  std::string text;
  int level = 0, numbered = 0, kind = 0;
};

class PageTest : public InkwellTest {
 protected:
  // Every test starts with no printer failures queued, a PDF printer on WINSPOOL that prints to
  // FILE:, and job settings of resolution 600 with one setting group; the ASSERT stops the test if
  // the printer cannot be installed.
  void SetUp() override {
    InkwellTest::SetUp();
    tqv::print::ClearFailures();
    ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
    StoreJobSettings(600, {1});
  }
  // Clearing the failures again means a FailNext that a test did not use up cannot reach the next
  // test.
  void TearDown() override {
    tqv::print::ClearFailures();
    InkwellTest::TearDown();
  }
  // Each call makes a new DC from the PDF printer's default device mode turned to landscape; the
  // DM_ORIENTATION bit is needed for the orientation field to count. The caller must DeleteDC the
  // result.
  HDC Printer() {
    DEVMODEA m = tqv::print::DefaultDevMode("PDF");
    m.dmOrientation = DMORIENT_LANDSCAPE;
    m.dmFields |= DM_ORIENTATION;
    return CreateDCA("WINSPOOL", "PDF", nullptr, &m);
  }
  // Body area (100, 200) of the given height; styles given as "indent height face" lines.
  std::string Layout(int areaHeight, std::vector<std::string> styles, const std::string& more = "") {
    // For example, Layout(100, {"0 60 Arial"}) gives "[SOURCE]\n100 200 6000
    // 100\n[SOURCE_VAR_LARGE]\n1\n0 60 Arial\n"; the style count comes from the vector, and the
    // extra sections in more always follow the styles.
    std::string s = "[SOURCE]\n100 200 6000 " + std::to_string(areaHeight) + "\n[SOURCE_VAR_LARGE]\n" +
                    std::to_string(styles.size()) + "\n";
    for (const auto& st : styles) s += st + "\n";
    return s + more;
  }
  // Prints the lines with the layout; the pages as the observer saw them.
  std::vector<Page> Print(const std::string& layoutText, const std::vector<Line>& lines, HRESULT* result = nullptr,
                          std::vector<std::string>* stored = nullptr) {
    // Every call overwrites C:\L.ini, so only the layout passed to this call is read.
    Write("C:\\L.ini", layoutText);
    CPageLayoutObject layout("C:\\L.ini", EnvironmentValues::Read("C:\\Env.ini"), nullptr);
    HDC dc = Printer();
    std::vector<Page> pages;
    {
      CPrintDocument doc(dc, layout);
      // The observer appends each page as it is reported, so pages ends up in the order the pages
      // were printed.
      doc.SetPageObserver([&](int n, int total, const std::vector<Record>& drawn) { pages.push_back({n, total, drawn}); });
      for (const auto& l : lines) doc.AddLine(l.text, l.level, l.numbered, l.kind);
      // Lines are read back after AddLine and before Print, so heading numbers already appear in
      // the stored text.
      if (stored)
        for (const auto& l : doc.Lines()) stored->push_back(std::to_string(l.level) + ":" + l.text);
      // With a result pointer the caller judges the HRESULT; without one anything but S_OK fails
      // the test and shows the stored error text.
      HRESULT hr = doc.Print();
      if (result) {
        *result = hr;
      } else {
        EXPECT_EQ(hr, S_OK) << TakeError();
      }
    }
    // The inner scope has already destroyed the document, so it is gone before its DC is deleted.
    DeleteDC(dc);
    return pages;
  }
};

TEST_F(PageTest, HeadingNumbersFollowTheLevelStyles) {
  const struct {
    const char* name;
    int styles;
    std::vector<Line> lines;
    std::vector<std::string> stored;
  } cases[] = {
      {"three styles: two places", 3,
       {{"a", 1, 1}, {"b", 2, 1}, {"c", 2, 1}, {"d", 1, 1}, {"e", 3, 1}, {"row", 0, 0}},
       {"1:1. a", "2:1.1. b", "2:1.2. c", "1:2. d", "2:2.1. e", "0: row"}},
      {"four styles: a shallower heading resets the deeper counters", 4,
       {{"a", 1, 1}, {"b", 2, 1}, {"c", 3, 1}, {"d", 2, 1}, {"e", 3, 1}, {"f", 1, 1}, {"g", 3, 1}},
       {"1:1. a", "2:1.1. b", "3:1.1.1. c", "2:1.2. d", "3:1.2.1. e", "1:2. f", "3:2.0.1. g"}},
      {"one style: no numbers", 1, {{"a", 1, 1}, {"b", 2, 1}}, {"1: a", "2: b"}},
      {"numbered level 0 or less", 3, {{"z", 0, 1}, {"m", -1, 1}, {"a", 1, 1}}, {"0: z", "-1: m", "1:1. a"}},
  };
  // The cases show the numbering depth as one less than the style count: with three styles "e" at
  // level 3 still gets two places (2.1.), with one style nothing is numbered, and levels 0 or
  // below are never numbered. A shallower heading resets the deeper counters, so "g" at level 3
  // right after "f" at level 1 becomes 2.0.1. Unnumbered lines get a leading blank instead of a
  // number.
  for (const auto& c : cases) {
    // All styles are alike here, because only their count decides the numbering.
    std::vector<std::string> styles(c.styles, "0 10 Arial");
    std::vector<std::string> stored;
    Print(Layout(3000, styles), c.lines, nullptr, &stored);
    EXPECT_EQ(stored, c.stored) << c.name;
  }
}

TEST_F(PageTest, TableColumnsAndTwoLineRows) {
  const std::string layout = Layout(3000, {"30 100 Arial", "10 50 Courier"});
  auto pages = Print(layout, {{"a\tb\tc\td\t"},
                              {"1\t2\t3\t4\t5\t6\t7\tlast\t"},
                              {"name\tv\tu\tDescription\t", 0, 0, 1},
                              {"name\tv\tu\t-\t", 0, 0, 1},
                              {"no tab at all"},
                              {"x\ttrailing"},
                              {"Heading\twith tab", 1, 1}});
  // Rows use the "10 50 Courier" style (x0 = 100 + 10, 50 high) and the level-1 heading uses "30
  // 100 Arial" (x = 100 + 30, 100 high).
  ASSERT_EQ(pages.size(), 1u);
  // R = 600, one group: W = 6250, four columns: q = 1562, step = 1171.
  const int x0 = 110, y0 = 200;
  // The expected steps match three quarters of q, rounded down: 1562 gives 1171, 892 gives 669,
  // 3125 gives 2343. The first field gets a leading blank and the last column sits 200 further
  // right. Rows advance by 50 per printed line, so each label row takes y0 + 150 to y0 + 300 and
  // the heading row starts at y0 + 450.
  std::vector<DrawnText> expected = {
      {x0, y0, " a"}, {x0 + 1171, y0, "b"}, {x0 + 2342, y0, "c"}, {x0 + 3513 + 200, y0, "d"},
      // 8 TABs: 7 columns (q = 892, step = 669), the last field on the second line.
      {x0, y0 + 50, " 1"}, {x0 + 669, y0 + 50, "2"}, {x0 + 1338, y0 + 50, "3"}, {x0 + 2007, y0 + 50, "4"},
      {x0 + 2676, y0 + 50, "5"}, {x0 + 3345, y0 + 50, "6"}, {x0 + 4014 + 200, y0 + 50, "7"},
      {x0, y0 + 100, " last"},
      // Labels: their last field on the second line; "-" prints nothing.
      {x0, y0 + 200, " Description"},
      {x0, y0 + 350, " no tab at all"},
      // Text after the last TAB is a field of its own: two columns, step 2343.
      {x0, y0 + 400, " x"}, {x0 + 2343 + 200, y0 + 400, "trailing"},
      {130, y0 + 450 + 20, "1. Heading\twith tab"},
  };
  std::vector<DrawnText> drawn = pages[0].Texts();
  // Only the trailing texts are compared, so anything drawn before the table rows has no effect on
  // the result.
  drawn.erase(drawn.begin(), drawn.end() - static_cast<long>(expected.size()));
  EXPECT_EQ(drawn, expected);
  // The label's text is drawn underlined in the row style's face and height, while plain rows ("
  // a") are not underlined.
  const Record* label = pages[0].TextRecord(" Description");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->font.underline);
  EXPECT_EQ(label->font.height, 50);
  EXPECT_EQ(label->font.face, "Courier");
  EXPECT_FALSE(pages[0].TextRecord(" a")->font.underline);
  // The heading keeps its TAB inside one text and takes the 100-high first style.
  EXPECT_EQ(pages[0].TextRecord("1. Heading\twith tab")->font.height, 100);
}

// A bay name of 32 characters is wider than its column (R = 600, five
// columns: step 937): it wraps inside the column, at no cost of a
// character, and never reaches the next column; the row takes the lines it
// needs and the next row follows below them. A long description wraps at
// the body area's right edge.
TEST_F(PageTest, AValueWiderThanItsColumnWrapsInsideIt) {
  const std::string name = "BayNameThatIsMuchTooLongForItsCo";
  const std::string description = "Name of the bay or feeder as the station's own drawings and the operators call it";
  const std::string layout = Layout(3000, {"0 100 Arial", "0 60 Courier New"});
  auto pages = Print(layout, {{"Bay name\t" + name + "\t-\t-\t" + description + "\t"}, {"Next\t1\t-\t-\tshort\t"}});
  ASSERT_EQ(pages.size(), 1u);
  const int x0 = 100, y0 = 200, h = 60;
  // Five columns give q = 1250 and step 937; the last column again sits 200 further right.
  const int columns[] = {x0, x0 + 937, x0 + 1874, x0 + 2811, x0 + 3748 + 200};
  HDC measure = Printer();
  // A second printer DC with the same 60-high Courier New font measures each drawn piece the way
  // it would appear on the page.
  HFONT font = CreateFontA(h, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0x10, "Courier New");
  SelectObject(measure, font);
  std::string nameShown, descriptionShown;
  int nextRowY = -1, rows = 0;
  // The y of the next row's first field marks where the wrapped row ends.
  for (const DrawnText& t : pages[0].Texts())
    if (t.text == " Next") nextRowY = t.y;
  for (const DrawnText& t : pages[0].Texts()) {
    // A text at none of the column positions gets index 5 and is ignored by both checks below.
    const int column = static_cast<int>(std::find(std::begin(columns), std::end(columns), t.x) - std::begin(columns));
    if (t.y < y0 || t.y >= nextRowY) continue;  // the wrapped row's texts only
    if (column == 1) {
      nameShown += t.text;
      // The wrapped row's line count comes from each piece's y offset in steps of h, for example
      // y0 + 120 means three lines.
      rows = std::max(rows, (t.y - y0) / h + 1);
      // Each piece of the name must end before column 2 begins.
      EXPECT_LT(t.x + tqv::gdi::TextRoom(measure, t.text), columns[2]) << t.text << " runs into the next column";
    }
    if (column == 4) {
      // The description pieces are joined with single blanks and the name pieces with nothing, so
      // the equality checks below prove that the name lost no character and that the description
      // was split only at blanks.
      descriptionShown += (descriptionShown.empty() ? "" : " ") + t.text;
      rows = std::max(rows, (t.y - y0) / h + 1);
      // The body area's right edge is its left edge 100 plus its width 6000.
      EXPECT_LE(t.x + tqv::gdi::TextRoom(measure, t.text), 100 + 6000) << t.text << " leaves the body area";
    }
  }
  DeleteDC(measure);
  DeleteObject(font);
  EXPECT_EQ(nameShown, name);
  EXPECT_GE(rows, 2);
  EXPECT_EQ(descriptionShown, description);
  EXPECT_EQ(nextRowY, y0 + rows * h) << "the next row starts below the wrapped one";
}

// The table width W is 6250 layout units, scaled by R like the body area,
// whatever the number of setting groups: four columns at R = 300 are
// W = 3125, q = 781, step 585; at R = 600 step 1171.
TEST_F(PageTest, TheTableWidthFollowsTheResolutionForAnyNumberOfGroups) {
  const struct {
    DWORD resolution;
    std::vector<int> groups;
    int x0, y0, step;
  } cases[] = {{300, {1, 1}, 110, 200, 585}, {300, {1}, 110, 200, 585}, {600, {1, 1}, 220, 400, 1171}};
  // Positions scale by R / 600: at R = 300 the body origin (200, 400) plus indent 20 gives (110,
  // 200), and at 600 it gives (220, 400). The group count ({1, 1} or {1}) leaves the step
  // unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    StoreJobSettings(c.resolution, c.groups);
    auto pages = Print("[SOURCE]\n200 400 6000 3000\n[SOURCE_VAR]\n1\n20 100 Arial\n[SOURCE_VAR_LARGE]\n1\n20 100 Arial\n",
                       {{"a\tb\tc\td\t"}});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Texts(), (std::vector<DrawnText>{{c.x0, c.y0, " a"},
                                                        {c.x0 + c.step, c.y0, "b"},
                                                        {c.x0 + 2 * c.step, c.y0, "c"},
                                                        {c.x0 + 3 * c.step + 200, c.y0, "d"}}));
  }
}

// The table of a per-group element with every setting group and both value
// kinds, printed on the PDF printer with the set-up's A4 layout. The first
// print stores the printer's own device mode, so R is the printer's
// resolution: at 300 dpi as at 600 dpi, every value of every group and the
// unit stand on the page, in their order, and the description below them,
// its Windows-1252 letters (0x80..0x9F too) as the PDF's own characters.
TEST_F(PageTest, EverySettingGroupOfAPerGroupTableIsOnThePage) {
  const std::string layout = tqv::testing::ReadFile(tqv::testing::SourceDir() / "inkwell/setup/PageLayout.ini");
  auto tree = inktest::NewStorage();
  // A terminal-level element Relay with child E1, which holds a parameter-level element with
  // parameter P1.
  inktest::PutElement(tree.Get(), "Relay", "TERM_LEVEL", "", {"E1"});
  {
    auto e1 = inktest::SubStorage(tree.Get(), "E1");
    inktest::PutElement(e1.Get(), "Overcurrent", "PAR_LEVEL", "A", {"P1"});
    inktest::Param p{"Pickup", "kA", "Pickup current \xDC""berstrom \xB5s \x80 \x96 \x9C"};
    // Four TAB-ended values, one per setting group, for each of the two value kinds.
    p.tool = "1.11\t2.22\t3.33\t4.44\t";
    p.terminal = "-5.5\t-6.6\t-7.7\t-8.8\t";
    inktest::PutText(e1.Get(), "P1", p.Info());
  }
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(dpi);
    StoreJobSettings(static_cast<DWORD>(dpi), {1, 1, 1, 1});
    Write("C:\\L.ini", layout);
    PrintOptions o;
    // All four setting groups are chosen, so all eight values have to be printed.
    for (int& g : o.choices.setGroups) g = 1;
    DEVMODEA m = tqv::print::DefaultDevMode("PDF");
    m.dmOrientation = DMORIENT_LANDSCAPE;
    m.dmPrintQuality = static_cast<short>(dpi);
    m.dmYResolution = static_cast<short>(dpi);
    m.dmFields |= DM_ORIENTATION;
    HDC dc = CreateDCA("WINSPOOL", "PDF", nullptr, &m);
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(PrintOnPaper(tree.Get(), dc, "C:\\L.ini", o), S_OK) << TakeError();
    DeleteDC(dc);
    // The newest finished job's PDF is read back page by page as text.
    const std::vector<std::string> pages = tqv::testing::PdfPageTexts(tqv::print::FinishedJobs().back().file);
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages[0];
    // The row: the name, then tool and terminal value of groups 1 to 4, then the unit.
    const size_t row = page.find("Pickup ");
    ASSERT_NE(row, std::string::npos) << page;
    const std::string line = page.substr(row, page.find('\n', row) - row);
    size_t at = 0;
    // Each value is searched from the end of the previous match, so their order is checked and not
    // just their presence.
    for (const char* v : {"Pickup", "1.11", "-5.5", "2.22", "-6.6", "3.33", "-7.7", "4.44", "-8.8", "kA"}) {
      const size_t found = line.find(v, at);
      EXPECT_NE(found, std::string::npos) << v << " is not on the row: " << line;
      // A missing value does not move the search point, so the remaining values are still checked.
      if (found != std::string::npos) at = found + std::string(v).size();
    }
    EXPECT_NE(page.find("Pickup current \xC3\x9C""berstrom \xC2\xB5s \xE2\x82\xAC \xE2\x80\x93 \xC5\x93", row + line.size()), std::string::npos) << page;
  }
}

TEST_F(PageTest, FitRuleCountsThePagesTheTotalsShow) {
  // Both frame texts hold #PAGE_TOTAL#; on the first it prints as "n(total)", for example "2(4)".
  const std::string sys = "[SYS_VAR]\n2\n5 5 10 Arial #PAGE_TOTAL#\n5 50 10 Arial #PAGE_TOTAL# \n";
  const struct {
    const char* name;
    int area;
    std::vector<Line> lines;
    // The cases show that a line stays on the page only while its bottom is below the area height.
    // With 50-high rows, 100 puts b on page 2 (it ends at 100) while 101 keeps it on page 1. A
    // 200-high "big" line is taller than any area here and gets a page of its own. An empty
    // document still prints one page.
    std::vector<int> textsPerPage;  // body texts drawn on each page
  } cases[] = {
      {"empty document", 100, {}, {0}},
      {"exactly the area: the second line goes on", 100, {{"a"}, {"b"}}, {1, 1}},
      {"below the area", 101, {{"a"}, {"b"}, {"c"}}, {2, 1}},
      {"two-line rows", 150, {{"1\t2\t3\t4\t5\t6\t7\t8\t"}, {"a"}, {"b"}}, {8, 2}},
      {"a line taller than the area stands alone", 120,
       {{"a"}, {"big", 1, 0}, {"b"}, {"c"}, {"big", 1, 0}}, {1, 1, 2, 1}},
      {"tall line first", 120, {{"big", 1, 0}, {"a"}}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Level-0 rows use the 50-high style and the level-1 "big" lines use the 200-high style.
    auto pages = Print(Layout(c.area, {"0 200 Arial", "0 50 Arial"}, sys), c.lines);
    ASSERT_EQ(pages.size(), c.textsPerPage.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].number, static_cast<int>(i + 1));
      EXPECT_EQ(pages[i].total, static_cast<int>(pages.size()));
      const std::string total = std::to_string(i + 1) + "(" + std::to_string(pages.size()) + ")";
      auto texts = pages[i].Texts();
      // The frame's text is drawn before the body, so texts[0] is the page total and every other
      // text is a body text.
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts[0], (DrawnText{5, 5, total}));  // a variable with a blank after it prints nothing
      EXPECT_EQ(static_cast<int>(texts.size()) - 1, c.textsPerPage[i]) << i;
    }
  }
}

TEST_F(PageTest, FrameIsDrawnInItsOrderWithItsFonts) {
  Write("C:\\Logo.bmp", inktest::MakeBmp(inktest::BmpSpec{}));
  Write("C:\\Env.ini", "[ENV_VAR]\r\nCOMP_NAME = ACME\r\n");
  // The two SYS_VAR lines give only one Text record (the date), so #OTHER# draws nothing; the
  // bitmap line is x, y, width, height, so its rectangle ends at (190, 130).
  const std::string frame =
      "[RECT]\n1\n10 20 300 400 6\n[LINE]\n1\n10 50 300 50\n[ENV_VAR]\n1\n40 60 30 Times COMP_NAME\n"
      "[SYS_VAR]\n2\n70 80 30 Arial #DATE#\n90 95 30 Arial #OTHER#\n[BITMAP]\n1\n100 100 90 30 C:\\Logo.bmp\n";
  auto pages = Print(Layout(100, {"0 10 Arial"}, frame), {});
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Op> ops;
  for (const auto& r : pages[0].drawn) ops.push_back(r.op);
  EXPECT_EQ(ops, (std::vector<Op>{Op::Rectangle, Op::Line, Op::Text, Op::Text, Op::Image}));
  const auto& d = pages[0].drawn;
  EXPECT_EQ(d[0].pen.width, 6);
  EXPECT_EQ((std::vector<LONG>{d[0].rect.left, d[0].rect.top, d[0].rect.right, d[0].rect.bottom}),
            (std::vector<LONG>{10, 20, 300, 400}));
  EXPECT_EQ(d[1].pen.width, 1);  // pen width 0: the thinnest line
  EXPECT_EQ(d[2].text, "ACME");
  // The face "Times" from the frame is drawn as "Times New Roman".
  EXPECT_EQ(d[2].font.face, "Times New Roman");
  EXPECT_EQ(d[2].font.height, 30);
  EXPECT_EQ(d[2].font.pitchAndFamily, 0x10);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(d[3].text, FormatLayoutDate(now));
  EXPECT_EQ(d[3].font.height, 50);  // the printer's own font: 300 dpi / 6
  EXPECT_EQ((std::vector<LONG>{d[4].rect.left, d[4].rect.top, d[4].rect.right, d[4].rect.bottom}),
            (std::vector<LONG>{100, 100, 190, 130}));
}

TEST_F(PageTest, DatesAreYearMonthDayWithoutLeadingZeros) {
  SYSTEMTIME t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  // Month and day are not padded, while two-digit values print in full.
  EXPECT_EQ(FormatLayoutDate(t), "2024-3-5");
  t.wMonth = 12;
  t.wDay = 31;
  EXPECT_EQ(FormatLayoutDate(t), "2024-12-31");
}

TEST_F(PageTest, PrinterRefusalsFailTheJobAndLeaveNoFile) {
  const struct {
    tqv::print::Step step;
    const char* text;
  } cases[] = {{tqv::print::Step::StartDoc, "Failed to start the print job."},
               {tqv::print::Step::StartPage, "Failed to start a page."},
               {tqv::print::Step::EndPage, "Failed to end a page."},
               {tqv::print::Step::EndDoc, "Failed to end the print job."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = tqv::print::FinishedJobs().size();
    tqv::print::FailNext(c.step);
    HRESULT hr = S_OK;
    // Three 60-high rows in a 100-high area give three pages, so every page step is reached.
    Print(Layout(100, {"0 60 Arial"}), {{"a"}, {"b"}, {"c"}}, &hr);
    // Each refused step fails the job with ERROR_GEN_FAILURE and leaves its own text; no job is
    // added to the finished list.
    EXPECT_EQ(hr, SystemError(ERROR_GEN_FAILURE));
    EXPECT_EQ(TakeError(), c.text);
    EXPECT_EQ(tqv::print::FinishedJobs().size(), before);
    // Cleared on every pass so that a failure not used up cannot hit the next case or the final
    // print.
    tqv::print::ClearFailures();
  }
  HRESULT hr = E_FAIL;
  // With nothing queued, two rows give a finished two-page job under the document name "QMT
  // Document".
  Print(Layout(100, {"0 60 Arial"}), {{"a"}, {"b"}}, &hr);
  EXPECT_EQ(hr, S_OK);
  ASSERT_FALSE(tqv::print::FinishedJobs().empty());
  EXPECT_EQ(tqv::print::FinishedJobs().back().pages, 2);
  EXPECT_EQ(tqv::print::FinishedJobs().back().docName, "QMT Document");
}

TEST_F(PageTest, LayoutsWithoutBodyAreaOrStylesFailBeforeAnyPage) {
  const struct {
    const char* layout;
    const char* error;
  } cases[] = {
      {"[SOURCE_VAR_LARGE]\n1\n0 10 Arial\n", "has no body area ([SOURCE])."},
      {"[SOURCE]\n0 0 10 10\n[SOURCE_VAR]\n1\n0 10 Arial\n", "has no body text style for [SOURCE_VAR_LARGE]."},
  };
  auto tree = inktest::NewStorage();
  // A terminal-level element with no children is enough to reach the layout check.
  inktest::PutElement(tree.Get(), "T", "TERM_LEVEL", "", {});
  for (const auto& c : cases) {
    Write("C:\\L.ini", c.layout);
    HDC dc = Printer();
    const size_t before = tqv::print::FinishedJobs().size();
    EXPECT_EQ(PrintOnPaper(tree.Get(), dc, "C:\\L.ini", PrintOptions{}), SystemError(ERROR_INVALID_DATA));
    // The message names the layout path, and no print job is finished.
    EXPECT_EQ(TakeError(), std::string("The page layout file C:\\L.ini ") + c.error);
    EXPECT_EQ(tqv::print::FinishedJobs().size(), before);
    DeleteDC(dc);
  }
  HDC dc = Printer();
  // A missing layout file fails with ERROR_FILE_NOT_FOUND instead of the invalid-data error.
  EXPECT_EQ(PrintOnPaper(tree.Get(), dc, "C:\\none.ini", PrintOptions{}), SystemError(ERROR_FILE_NOT_FOUND));
  DeleteDC(dc);
}

}  // namespace
