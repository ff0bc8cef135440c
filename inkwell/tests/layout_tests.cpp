// The page layout file: sections, scaling, texts, the choice of level styles
// and hostile files.
#include "inkwell/LayoutLines.h"
#include "inkwell/PageLayout.h"
#include "inkwell_fixture.h"
#include "platform/ui/automation.h"

namespace {

using namespace inkwell;
using inktest::InkwellTest;
namespace automation = tqv::ui::automation;

// Each case writes the same layout path again and builds a new CPageLayoutObject, so no parsed
// state carries over; the tests call StoreJobSettings before Load so the constructor sees those
// registry values.
class LayoutTest : public InkwellTest {
 protected:
  void SetUp() override {
    InkwellTest::SetUp();
    // Only these three ids have texts, so any other id a label asks for is refused and its text
    // stays empty.
    texts_ = inktest::NewTextServer({{2368, "Station"}, {2370, "Prepared"}, {2378, "Date"}});
    // The environment file holds the single key COMP_NAME, in CR LF lines, for [ENV_VAR] items to
    // look up.
    Write(env_, "[ENV_VAR]\r\nCOMP_NAME = ACME Power\r\n");
  }
  // The file is written first because the constructor reads it; the environment file is read anew
  // on each call, and a printerDpi of 0 means no printer context.
  std::unique_ptr<CPageLayoutObject> Load(const std::string& file, int printerDpi = 0) {
    Write(path_, file);
    return std::make_unique<CPageLayoutObject>(path_, EnvironmentValues::Read(env_), texts_.Get(), printerDpi);
  }
  const std::string path_ = "C:\\Print\\Layout.ini";
  const std::string env_ = "C:\\Print\\Env.ini";
  inktest::ComPtr<inktest::TableTextServer> texts_;
};

// Coordinates in the file are for 600 dpi and are multiplied by resolution/600: at 300, 600 600
// 1200 1200 6 becomes 300 300 600 600 3, and at 150 the pen width 6 gives 1.5, kept as 1.
TEST_F(LayoutTest, PositionsAreScaledByTheStoredResolution) {
  const struct {
    DWORD quality;
    int dpi;
    int resolution;
    LayoutShape rect;
  } cases[] = {
      {300, 0, 300, {300, 300, 600, 600, 3}},
      {600, 0, 600, {600, 600, 1200, 1200, 6}},
      {65532, 300, 300, {300, 300, 600, 600, 3}},  // -4, a quality code: the printer's resolution
      {65532, 0, 600, {600, 600, 1200, 1200, 6}},  // and without a printer context 600
      {0, 150, 150, {150, 150, 300, 300, 1}},
  };
  // A positive stored quality is used as the resolution; the quality 0 and the code -4 take the
  // printer's dpi, and the code takes 600 when there is no printer dpi.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    StoreJobSettings(c.quality, {1});
    auto l = Load("[RECT]\n1\n600 600 1200 1200 6\n", c.dpi);
    EXPECT_EQ(l->GetResolution(), c.resolution);
    ASSERT_EQ(l->GetRects().size(), 1u);
    const LayoutShape& r = l->GetRects()[0];
    EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2, r.penWidth}),
              (std::vector<int>{c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2, c.rect.penWidth}));
  }
}

// The style section is chosen by how many groups are stored, not by their values: one entry, even
// {0}, takes [SOURCE_VAR_LARGE], while three or four take [SOURCE_VAR].
TEST_F(LayoutTest, LevelStylesFollowTheNumberOfSelectedGroups) {
  const std::string file =
      "[SOURCE_VAR]\n2\n0 100 Arial\n10 80 Courier New\n"
      "[SOURCE_VAR_LARGE]\n1\n5 120 Times New Roman\n";
  const struct {
    std::vector<int> groups;
    std::vector<std::string> faces;
  } cases[] = {{{0}, {"Times New Roman"}},
               {{1}, {"Times New Roman"}},
               {{1, 0, 1}, {"Arial", "Courier New"}},
               {{1, 1, 1, 1}, {"Arial", "Courier New"}}};
  for (const auto& c : cases) {
    StoreJobSettings(600, c.groups);
    auto l = Load(file);
    std::vector<std::string> faces;
    for (const auto& s : l->GetLevels()) faces.push_back(s.face);
    EXPECT_EQ(faces, c.faces) << c.groups.size();
  }
  // Indent and height scale like positions: at 300 dpi the indent 5 becomes 2 (2.5 cut down) and
  // the height 120 becomes 60.
  StoreJobSettings(300, {1});
  auto l = Load(file);
  ASSERT_EQ(l->GetLevels().size(), 1u);
  EXPECT_EQ(l->GetLevels()[0].indent, 2);
  EXPECT_EQ(l->GetLevels()[0].height, 60);
  EXPECT_EQ(l->GetGroupCount(), 1);
}

// The id asked for depends only on the item's place in its section, so the second [TEXT_VAR] asks
// again for the first two ids; [ENV_VAR] items take their text from the environment file and ask
// the server nothing.
TEST_F(LayoutTest, LabelTextsComeFromTheServerByIndexAndRestartPerSection) {
  StoreJobSettings(300, {1});
  std::string file = "[TEXT_VAR]\n12\n";
  for (int i = 0; i < 12; ++i) file += "150 900 40 Times label " + std::to_string(i) + "\n";
  file += "[ENV_VAR]\n2\n10 20 30 Arial COMP_NAME\n10 20 30 Arial NO_SUCH_KEY\n[TEXT_VAR]\n2\n1 1 1 Arial a\n1 1 1 Arial b\n";
  auto l = Load(file);
  // Twelve items ask twelve ids, the last being 0; ids the table lacks, such as the third, come
  // back as empty texts.
  EXPECT_EQ(texts_->asked, (std::vector<long>{2368, 2370, 2372, 2375, 2369, 2371, 2373, 2374, 2376, 2377, 2378, 0,
                                              2368, 2370}));
  const auto& t = l->GetTexts();
  ASSERT_EQ(t.size(), 16u);
  EXPECT_EQ(t[0].text, "Station");
  EXPECT_EQ(t[0].face, "Times New Roman");
  // The item 150 900 40, halved at 300 dpi.
  EXPECT_EQ((std::vector<int>{t[0].x, t[0].y, t[0].height}), (std::vector<int>{75, 450, 20}));
  EXPECT_EQ(t[2].text, "");  // refused by the server
  EXPECT_EQ(t[12].text, "ACME Power");
  EXPECT_EQ(t[12].face, "Arial");
  EXPECT_EQ(t[13].text, "");  // a key the environment file lacks: kept, empty
  EXPECT_EQ(t[14].text, "Station");
  EXPECT_EQ(t[15].text, "Prepared");
}

// A header counts only as a whole, upper case line, after a CR before the LF has been dropped.
TEST_F(LayoutTest, HeadersAndCountsAsTheReaderSeesThem) {
  StoreJobSettings(600, {1});
  const struct {
    const char* name;
    std::string file;
    size_t rects, lines, sysVars;
  } cases[] = {
      {"count 0 ends the section", "[RECT]\n0\n[LINE]\n1\n1 2 3 4 5\n", 0, 1, 0},
      {"trailing blank", "[RECT] \n1\n1 2 3 4 5\n", 0, 0, 0},
      {"lower case", "[rect]\n1\n1 2 3 4 5\n", 0, 0, 0},
      {"CR LF lines", "[RECT]\r\n2\r\n1 2 3 4 5\r\n6 7 8 9\r\n", 2, 0, 0},
      {"paper size before a header", "[PAPER_SIZE]\n[LINE]\n1\n1 2 3 4\n", 0, 1, 0},
      {"paper size eats a line", "[PAPER_SIZE]\n7016 4961\n[SYS_VAR]\n1\n5 5 5 Arial #DATE#\n", 0, 0, 1},
      {"repeated sections add up", "[RECT]\n1\n1 1 1 1\n;x\n[RECT]\n1\n2 2 2 2\n", 2, 0, 0},
      {"count is not a number", "[RECT]\nmany\n1 2 3 4 5\n", 0, 0, 0},
      {"negative count", "[RECT]\n-3\n[LINE]\n1\n1 1 1 1\n", 0, 1, 0},
      {"skipped style section", "[SOURCE_VAR]\n1\n[RECT]\n1\n1 1 1 1\n", 1, 0, 0},
  };
  // A count ends after that many items or at the next header, so a count of 0, a negative count or
  // a word leaves the following header readable; an item of four numbers is still a rectangle;
  // [PAPER_SIZE] takes the next line unless it is a header; a skipped style section does not
  // swallow the header after it.
  for (const auto& c : cases) {
    auto l = Load(c.file);
    EXPECT_EQ(l->GetRects().size(), c.rects) << c.name;
    EXPECT_EQ(l->GetLines().size(), c.lines) << c.name;
    EXPECT_EQ(l->GetSysVars().size(), c.sysVars) << c.name;
  }
}

// At 600 dpi the first four numbers of [SOURCE] come back as written, as left, top, width and
// height; the fifth number is not part of the area.
TEST_F(LayoutTest, BodyAreaAndBitmapNames) {
  StoreJobSettings(600, {1});
  std::string file = "[SOURCE]\n360 720 6300 3100 99\n[BITMAP]\n3\n";
  file += "100 100 900 300 C:\\Logos\\My Logo.bmp\n";
  // The name runs to the end of the line, spaces included, but a NUL byte ends it.
  file += std::string("1 2 3 4 C:\\Logo.bmp") + '\0' + "    trailing\n";
  // An item with no name still counts, with an empty file name.
  file += "1 2 3 4\n";
  auto l = Load(file);
  ASSERT_TRUE(l->HasSourceArea());
  const LayoutArea a = l->GetSourceArea();
  EXPECT_EQ((std::vector<int>{a.left, a.top, a.width, a.height}), (std::vector<int>{360, 720, 6300, 3100}));
  ASSERT_EQ(l->GetBitmaps().size(), 3u);
  EXPECT_EQ(l->GetBitmaps()[0].file, "C:\\Logos\\My Logo.bmp");
  EXPECT_EQ(l->GetBitmaps()[0].height, 300);
  EXPECT_EQ(l->GetBitmaps()[1].file, "C:\\Logo.bmp");
  EXPECT_EQ(l->GetBitmaps()[2].file, "");
  EXPECT_FALSE(Load("[RECT]\n0\n")->HasSourceArea());
}

// A count larger than the items present stops at the end of the file and keeps what was read; a
// count is read from at most nine characters, so thirteen digits whose first nine are zeros give
// 0.
TEST_F(LayoutTest, HostileFilesAreReadWithinTheirBytes) {
  StoreJobSettings(600, {1});
  const struct {
    const char* name;
    std::string file;
    size_t rects;
  } cases[] = {
      {"truncated item", "[RECT]\n3\n10 20", 1},
      {"huge count", "[RECT]\n999999999\n1 1 1 1\n", 1},
      {"count longer than nine digits", "[RECT]\n0000000001234\n1 1 1 1\n", 0},
      {"header at the end", "[RECT]", 0},
      {"binary", std::string("\xff\xfe[RECT]\0\n\x01\x02", 12), 0},
      {"very long line", "[RECT]\n1\n" + std::string(100000, '7') + "\n", 1},
  };
  for (const auto& c : cases) {
    auto l = Load(c.file);
    EXPECT_EQ(l->GetRects().size(), c.rects) << c.name;
  }
  // Each number takes at most nine characters and the rest of its token is dropped: 12345678901
  // gives 123456789 while y1 still gets -5, 7x gives 7, and the missing fifth number leaves the
  // pen width 0.
  auto l = Load("[RECT]\n1\n12345678901 -5 99999999999999 7x\n");
  ASSERT_EQ(l->GetRects().size(), 1u);
  EXPECT_EQ(l->GetRects()[0].x1, 123456789);  // nine characters
  EXPECT_EQ(l->GetRects()[0].y1, -5);
  EXPECT_EQ(l->GetRects()[0].x2, 999999999);
  EXPECT_EQ(l->GetRects()[0].y2, 7);
  EXPECT_EQ(l->GetRects()[0].penWidth, 0);
  // A file that cannot be opened leaves FileRead false; no text server is needed for that.
  EXPECT_FALSE(std::make_unique<CPageLayoutObject>("C:\\none.ini", EnvironmentValues::Read(env_), nullptr)->FileRead());
}

// The reader drops the CR before LF, keeps the first 99 characters of a longer line and discards
// the rest, returns a last line that has no line end, and at the end returns false with the out
// parameter left as it was.
TEST_F(LayoutTest, LinesAreCutAtNinetyNineCharacters) {
  LayoutLineReader r("abc\r\n" + std::string(120, 'x') + "\nlast");
  std::string line;
  ASSERT_TRUE(r.Next(line));
  EXPECT_EQ(line, "abc");
  ASSERT_TRUE(r.Next(line));
  EXPECT_EQ(line, std::string(99, 'x'));
  ASSERT_TRUE(r.Next(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(r.Next(line));
  EXPECT_EQ(line, "last");
}

// Without the registry keys the constructor shows one error box per key it cannot open, waits for
// OK, and goes on with the printer's 300 dpi and no groups.
TEST_F(LayoutTest, RegistryProblemsAreShownAndReadingGoesOn) {
  automation::Begin();
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  auto l = Load("[RECT]\n1\n600 600 1200 1200 6\n", 300);
  EXPECT_TRUE(automation::End().empty());
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& s : shown) {
    EXPECT_EQ(s.caption, "Error");
    EXPECT_EQ(s.text, "Failed to Open key. (CPageLayoutObject::CPageLayoutObject)");
    EXPECT_EQ(automation::DescribeMessageBoxType(s.type), "OK, Error");
  }
  EXPECT_EQ(l->GetResolution(), 300);
  EXPECT_EQ(l->GetGroupCount(), 0);
  ASSERT_EQ(l->GetRects().size(), 1u);

  // Keys there, values missing: one box per value.
  SetDword(kDevmodeKey, "dmColor", 1);
  SetDword(kPrintKey, "Set1", 1);
  automation::Begin();
  for (int i = 0; i < 4; ++i) automation::AnswerMessageBox(IDOK);
  // With both keys present but their values missing, each failed value read shows its own box; the
  // resolution falls back to 600 because there is no printer dpi, and Set1 alone gives one group.
  l = Load("", 0);
  EXPECT_TRUE(automation::End().empty());
  shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "Failed to Query Value. (CPageLayoutObject::CPageLayoutObject)");
  EXPECT_EQ(l->GetResolution(), 600);
  EXPECT_EQ(l->GetGroupCount(), 1);
}

}  // namespace
