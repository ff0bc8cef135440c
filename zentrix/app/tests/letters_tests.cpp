// A recording's texts in their own letters: names written in UTF-8 (as
// recorders and people on Linux write them) show on the screen and in
// print as the same recording written in Windows-1252 shows them, "母線"
// too; and a save writes them back as they came.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/test_files.h"
#include "platform/ui/snapshot.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_comment.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_print.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"

namespace zxtest {
namespace {

namespace fs = std::filesystem;

const std::string kStoerungUtf8 = "St\xC3\xB6rung";
const std::string kStoerung1252 = "St\xF6rung";
const std::string kBusbar = "\xE6\xAF\x8D\xE7\xB7\x9A";  // 母線 (busbar) in UTF-8
const std::string kTrip8 = "L\xC3\xB6sen", kTrip1252 = "L\xF6sen";
const std::string kCurrent8 = "Str\xC3\xB6me", kCurrent1252 = "Str\xF6me";

// A recording whose station, channels and header file are named in one encoding.
TestRecording Named(const std::string& station, const std::string& first, const std::string& second,
                    const std::string& digital) {
  TestRecording rec = SineRecording(300);
  rec.station = station;
  rec.analogue[0].name = first;
  rec.analogue.push_back({second, "kV", 0.01, [](int s) { return (s % 40) * 100 - 2000; }});
  rec.digital[0].name = digital;
  return rec;
}

bool SamePixels(const tqv::gdi::Pixels& a, const tqv::gdi::Pixels& b) {
  return a.width == b.width && a.height == b.height && a.data == b.data;
}

class LettersTest : public PrintTest {
 protected:
  // The recording opened into window 1 (after whatever it showed closed),
  // with its header file, and the windows a person looks at it in: the
  // disturbance window, its header window and its comment window (the
  // recording's header file).
  struct Looks {
    tqv::gdi::Pixels window, header, comment;
  };
  Looks Show(const TestRecording& rec, const std::string& headerFile) {
    if (ZXwinFind(1) != nullptr) {
      EXPECT_EQ(DistWinClose(1), 1);
    }
    tqv::testing::WriteFile(start_ / "REC.HDR", headerFile);
    EXPECT_EQ(Open(1, "REC", rec), 1);
    Looks looks;
    looks.window = tqv::ui::RenderWindow(WindowOf(ZXwinObject(1)));
    EXPECT_EQ(DistWinHeader(1), 1);
    looks.header = tqv::ui::RenderWindow(WindowOf(Id("WiEdit")));
    EXPECT_EQ(DistWinComment(1), 1);
    looks.comment = tqv::ui::RenderWindow(WindowOf(Id("WiComment")));
    return looks;
  }
  // The text of each page printed since the last mark.
  std::vector<std::string> Printed(long rc) {
    EXPECT_EQ(rc, 0);
    const auto pages = PdfPageTexts(LastPdf());
    MarkJobs();
    return pages;
  }
};

bool Has(const std::vector<std::string>& pages, const std::string& text) {
  for (const std::string& page : pages)
    if (page.find(text) != std::string::npos) return true;
  return false;
}

// The same recording in UTF-8 and in Windows-1252: its window (title, rows'
// names), header window and comment window look alike pixel for pixel.
TEST_F(LettersTest, AUtf8RecordingLooksAsTheSameRecordingInWindows1252) {
  const Looks utf8 = Show(Named(kStoerungUtf8, kCurrent8, "IL2", kTrip8), "Fehler " + kStoerungUtf8 + "\r\n");
  const Looks cp1252 = Show(Named(kStoerung1252, kCurrent1252, "IL2", kTrip1252), "Fehler " + kStoerung1252 + "\r\n");
  ASSERT_GT(utf8.window.width, 0);
  EXPECT_TRUE(SamePixels(utf8.window, cp1252.window)) << "the disturbance window";
  EXPECT_TRUE(SamePixels(utf8.header, cp1252.header)) << "the header window";
  EXPECT_TRUE(SamePixels(utf8.comment, cp1252.comment)) << "the comment window";
}

// Printed, the names read as the letters they are: the rows' names and the
// frame line of the curves, the header text and the header file's page.
TEST_F(LettersTest, NamesPrintInTheirOwnLetters) {
  struct Case {
    const char* encoding;
    std::string station, first, second, trip, shown;
  };
  for (const Case& c : {Case{"UTF-8", kStoerungUtf8, kCurrent8, kBusbar, kTrip8, kBusbar},
                        Case{"Windows-1252", kStoerung1252, kCurrent1252, "IL2", kTrip1252, "IL2"}}) {
    SCOPED_TRACE(c.encoding);
    if (ZXwinFind(1) != nullptr) {
      ASSERT_EQ(DistWinClose(1), 1);
    }
    tqv::testing::WriteFile(start_ / "REC.HDR", "Fehler " + c.station + "\r\n");
    ASSERT_EQ(Open(1, "REC", Named(c.station, c.first, c.second, c.trip)), 1);
    MarkJobs();
    // pdftotext gives the page's letters in UTF-8.
    const std::vector<std::string> curves = Printed(ZXpriOutDist(1, 0, 1));
    ASSERT_FALSE(curves.empty());
    for (const std::string& text : {"Station: " + kStoerungUtf8, kCurrent8, c.shown, kTrip8})
      EXPECT_TRUE(Has(curves, text)) << text << " in\n" << curves[0];
    const std::vector<std::string> header = Printed(ZXprintHeader(1, 1));
    for (const std::string& text : {kStoerungUtf8, kCurrent8, c.shown, kTrip8})
      EXPECT_TRUE(Has(header, text)) << text << " in the header";
    EXPECT_TRUE(Has(Printed(ZXprintComment(1, 1)), "Fehler " + kStoerungUtf8)) << "the header file's page";
  }
}

// Saved, every name and the station are the bytes the recording came with.
TEST_F(LettersTest, SavedNamesAreTheBytesTheyCameWith) {
  for (const std::string& station : {kStoerungUtf8 + " " + kBusbar, kStoerung1252}) {
    const bool utf8 = station != kStoerung1252;
    SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1252");
    if (ZXwinFind(1) != nullptr) {
      ASSERT_EQ(DistWinClose(1), 1);
    }
    const std::string first = utf8 ? kCurrent8 : kCurrent1252, second = utf8 ? kBusbar : "IL2";
    const std::string trip = utf8 ? kTrip8 : kTrip1252;
    ASSERT_EQ(Open(1, "REC", Named(station, first, second, trip)), 1);
    fs::remove(start_ / "SAVED.CFG");
    fs::remove(start_ / "SAVED.DAT");
    ASSERT_EQ(DistWinSaveAs(1, Folder(), "SAVED.CFG", "CFG COMTRADE files (*.CFG)"), 1);
    const std::string cfg = tqv::testing::ReadFile(start_ / "SAVED.CFG");
    EXPECT_EQ(cfg.rfind(station + ",", 0), 0u) << cfg.substr(0, 40);
    for (const std::string& name : {first, second, trip})
      EXPECT_NE(cfg.find("," + name + ","), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace zxtest
