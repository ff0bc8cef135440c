// Header text of a set (COMTRADE items) and the settings and options files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/textfile.h"
#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/zx_header_text.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_text.h"

namespace {

using zxtest::ReadFile;
using zxtest::WriteFile;

// Texts of the dialog file for the header: short, recognisable formats.
std::string HeaderTexts(std::string_view name) {
  // Stands in for the dialog text file. Each name gets a short format so the header lines can be
  // matched exactly, and every heading name comes back in brackets so the tests can count
  // headings. Any other name gets no text.
  std::string n(name);
  if (n == "StHdStation") return "Station: %s\n";
  if (n == "StHdObject") return "Object: %s\n";
  if (n == "StHdUnitDt8") return "Pre-trigger %d ms\n";
  if (n == "StHdAnaDt1") return "A%d %s %s%c%s %s\n";
  if (n == "StHdDigDt1") return "D%d %s\n";
  // A prefix test, since rfind from position 0 only matches at the start: "StHdAnaHd3" gives
  // "[StHdAnaHd3]".
  if (n.rfind("StHdAnaHd", 0) == 0 || n.rfind("StHdDigHd", 0) == 0) return "[" + n + "]\n";
  // The month name comes from this lookup. The cfg date 01/02/05 is shown as "2 Jan 2005", so the
  // first field is the month.
  if (n == "StMon1") return "Jan";
  return {};
}

class HeaderText : public zxtest::RecordsTest {
 protected:
  void SetUp() override {
    zxtest::RecordsTest::SetUp();
    ZXhost host;
    host.text = HeaderTexts;
    // The host is installed before any header is written, and TearDown takes it away again with
    // ZXhostReset.
    ZXhostSet(host);
    previous_ = std::filesystem::current_path();
    // The header goes to HEADER.TMP in the current folder, so work_ is made current and the old
    // folder is put back in TearDown.
    std::filesystem::current_path(work_);
    // 3 analogue and 2 digital channels, 1000/s, trigger at sample 21.
    WriteFile(Path("h.cfg"), "ST1,1\r\n5,3A,2D\r\n1,IL1,,,kA,0.0125,0,0,0,0\r\n2,IL2,,,A,2,0,0,0,0\r\n"
                             "3,UL1,,,V,1,0,0,0,0\r\n1,TRIP,0\r\n2,START,0\r\n50\r\n1\r\n1000,40\r\n"
                             "01/02/05,09:00:00.000000\r\n01/02/05,09:00:00.020000\r\nASCII\r\n");
    // 40 lines of 5 values match the cfg's "5,3A,2D" and its "1000,40" sample count.
    WriteFile(Path("h.dat"), Samples(40, 5));
  }
  // A data file of `samples` lines of `channels` values 0.
  static std::string Samples(int samples, int channels) {
    std::string dat;
    for (int s = 1; s <= samples; ++s) {
      // The stamp steps by 1000 per line whatever the rate. For example, s = 3 gives "3,2000"
      // followed by the zeros.
      dat += std::to_string(s) + "," + std::to_string((s - 1) * 1000);
      for (int c = 0; c < channels; ++c) dat += ",0";
      dat += "\r\n";
    }
    return dat;
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ZXhostReset();
    zxtest::RecordsTest::TearDown();
  }
  std::filesystem::path previous_;
};

TEST_F(HeaderText, ComtradeSetGivesUnitDataAndChannelSections) {
  // The trigger is 20 ms after the first sample. That gives the pre-trigger line, and the date
  // line shows the trigger time.
  ASSERT_EQ(ZXsetOpen(1, "h.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  std::string name;
  ASSERT_EQ(ZXsetWriteHeader(1, name), 0);
  EXPECT_EQ(name, "HEADER.TMP");
  auto lines = tqv::text::SplitLines(ReadFile(work_ / "HEADER.TMP"));
  const std::vector<std::string> expected = {
      "Station: ST1",
      "2 Jan 2005  09:00:00.020",
      Dir() + "h.cfg",
      "Pre-trigger 20 ms",
      "[StHdAnaHd1]", "[StHdAnaHd2]", "[StHdAnaHd3]", "[StHdAnaHd4]", "[StHdAnaHd5]", "[StHdAnaHd6]", "[StHdAnaHd7]",
      "[StHdAnaHd8]",
      // 0.0125 kA: in thousands, so in A, three digits; the character 32 (a
      // blank) and a blank text between the ratio and the unit.
      "A1 IL1 12.5   A",
      "A2 IL2 2.00   A",
      "A3 UL1 1.00   V",
      "[StHdDigHd1]", "[StHdDigHd2]", "[StHdDigHd3]", "[StHdDigHd4]", "[StHdDigHd5]", "[StHdDigHd6]",
      "D1 TRIP",
      "D2 START",
  };
  EXPECT_EQ(lines, expected);
  // Set 3 was never opened, so writing its header is an argument error.
  EXPECT_EQ(ZXsetWriteHeader(3, name), ZX_ERR_ARG);
}

TEST_F(HeaderText, HeadingsOnceForTwoRecordingsAndLinesNumberedOn) {
  // g.cfg/g.dat are copies of the same recording, so the merged set holds two identical channel
  // lists.
  WriteFile(Path("g.cfg"), ReadFile(Path("h.cfg")));
  WriteFile(Path("g.dat"), ReadFile(Path("h.dat")));
  ASSERT_EQ(ZXsetOpen(1, "h.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetOpen(2, "g.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  // After this merge, set 1's header covers both recordings. Channels are numbered on, so the
  // second UL1 becomes A6 (3 + 3) and the second START becomes D4 (2 + 2).
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  ZXsetSetObject(1, "BAY 4");
  std::string name;
  ASSERT_EQ(ZXsetWriteHeader(1, name), 0);
  std::string text = ReadFile(work_ / "HEADER.TMP");
  EXPECT_NE(text.find("Object: BAY 4\n"), std::string::npos);
  size_t first = text.find("[StHdAnaHd1]");
  ASSERT_NE(first, std::string::npos);
  // Searching again from just past the first hit proves the heading appears only once.
  EXPECT_EQ(text.find("[StHdAnaHd1]", first + 1), std::string::npos);
  EXPECT_NE(text.find("A6 UL1"), std::string::npos);
  EXPECT_NE(text.find("D4 START"), std::string::npos);
}

// The ratio column: value and unit agree (a "k" prefix in thousands of the
// unit without it), small and large ratios keep their digits.
TEST_F(HeaderText, RatioAndUnitAgreeAndKeepTheirDigits) {
  struct Case {
    const char* unit;
    const char* multiplier;
    const char* shown;
  };
  // Worked cases: kV with 0.0305 becomes 30.5 V, and "KV" counts the same. A lone "K" is a unit
  // and is not scaled, and the M prefix is left as it is. Three significant digits are kept, so
  // 0.0001 shows as 0.000100 and 123456789 as 1.23e+08.
  const Case cases[] = {
      {"kV", "0.0305", "30.5   V"},     {"kA", "12.5", "12500   A"},      {"KV", "0.11", "110   V"},
      {"Mvar", "3.05e-5", "3.05e-05   Mvar"}, {"MW", "-0.000045", "-4.50e-05   MW"}, {"A", "0.0001", "0.000100   A"},
      {"A", "123456789", "1.23e+08   A"}, {"K", "2", "2.00   K"},           {"Nkm", "0.5", "0.500   Nkm"},
  };
  // Nine analogue channels and no digital ones, one for each case.
  std::string cfg = "ST1,1\r\n9,9A,0D\r\n";
  int n = 0;
  for (const Case& c : cases) {
    const std::string k = std::to_string(++n);
    // Channel k is named Ck, with the case's unit and multiplier.
    cfg += k + ",C" + k + ",,," + c.unit + "," + c.multiplier + ",0,0,0,0\r\n";
  }
  cfg += "50\r\n1\r\n1000,40\r\n01/02/05,09:00:00.000000\r\n01/02/05,09:00:00.020000\r\nASCII\r\n";
  WriteFile(Path("r.cfg"), cfg);
  WriteFile(Path("r.dat"), Samples(40, 9));
  ASSERT_EQ(ZXsetOpen(1, "r.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  std::string name;
  ASSERT_EQ(ZXsetWriteHeader(1, name), 0);
  const std::string text = ReadFile(work_ / "HEADER.TMP");
  n = 0;
  for (const Case& c : cases) {
    const std::string k = std::to_string(++n);
    // This follows "A%d %s %s%c%s %s": the name, then the ratio, a blank character, a blank text
    // and the unit.
    const std::string line = "A" + k + " C" + k + " " + c.shown + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
}

// The pre-trigger time is the time from the first sample to the trigger, in
// milliseconds, however long: a slow recording may hold minutes before it.
TEST_F(HeaderText, PreTriggerTimeIsShownWhole) {
  struct Case {
    const char* rate;
    int samples;
    const char* start;
    const char* trigger;
    const char* shown;
  };
  // At 10/s, 500 samples span 50 s and the trigger falls at 40 s, giving 40000 ms. At 2/s, 150
  // samples span 75 s and the trigger at 70 s gives 70000 ms. A trigger before the start comes out
  // negative.
  const Case cases[] = {
      {"1000", 40, "09:00:00.000000", "09:00:00.020000", "Pre-trigger 20 ms"},
      {"10", 500, "09:00:00.000000", "09:00:40.000000", "Pre-trigger 40000 ms"},
      {"2", 150, "09:00:00.000000", "09:01:10.000000", "Pre-trigger 70000 ms"},
      {"1000", 40, "09:00:00.020000", "09:00:00.000000", "Pre-trigger -20 ms"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("p.cfg"), std::string("ST1,1\r\n1,1A,0D\r\n1,IL1,,,A,1,0,0,0,0\r\n50\r\n1\r\n") + c.rate + "," +
                                 std::to_string(c.samples) + "\r\n01/02/05," + c.start + "\r\n01/02/05," + c.trigger +
                                 "\r\nASCII\r\n");
    WriteFile(Path("p.dat"), Samples(c.samples, 1));
    ASSERT_EQ(ZXsetOpen(1, "p.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0) << c.shown;
    std::string name;
    ASSERT_EQ(ZXsetWriteHeader(1, name), 0) << c.shown;
    const std::string text = ReadFile(work_ / "HEADER.TMP");
    const auto lines = tqv::text::SplitLines(text);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), c.shown) != lines.end()) << c.shown << " in\n" << text;
    // Closed so that set 1 can be opened again for the next case.
    ZXsetClose(1);
  }
}

class Settings : public zxtest::RecordsTest {
 protected:
  void SetUp() override {
    zxtest::RecordsTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    // The start folder is saved here, and TearDown sets it back to the test folder.
    ZXdirStartSave();
    // The cached default file type is cleared so that each test's first read goes to the file.
    TaskWinResetDefFileType();
    ZXoptSetCommandLinePath("");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ZXdirStartSet(ZxTestStartFolder());
    zxtest::RecordsTest::TearDown();
  }
  std::filesystem::path previous_;
};

TEST_F(Settings, MissingKeysAreWrittenWithTheirDefaults) {
  std::string value;
  // Without a settings file: the default, nothing written.
  EXPECT_EQ(ZXiniGet("PRI_FONT", value, "Courier New Bold"), 0);
  EXPECT_EQ(value, "Courier New Bold");
  EXPECT_FALSE(std::filesystem::exists(work_ / "zentrix.ini"));

  // This file holds a junk line, a lower-case key, a value with a second "=" and an empty value.
  WriteFile(work_ / "zentrix.ini", "TMPL_DIR=C:\\TPL\nJUNK LINE\nprim_fmt=%g=x\nEMPTY=\n");
  EXPECT_EQ(ZXiniGet("PRIM_FMT", value, "%f"), 0);
  EXPECT_EQ(value, "%g");  // cut at the second "="
  EXPECT_EQ(ZXiniGet("INCLUDE SIGNAL NAME", value, "a"), 0);
  EXPECT_EQ(value, "a");
  // On rewrite, the junk line and the empty entry are dropped, "%g=x" is cut to "%g", and the
  // missing key is appended with the default it was asked for.
  EXPECT_EQ(ReadFile(work_ / "zentrix.ini"), "TMPL_DIR=C:\\TPL\nprim_fmt=%g\nINCLUDE SIGNAL NAME=a\n");
  // Keys match without regard to case, so the default "b" is ignored for a key that is already
  // written.
  EXPECT_EQ(ZXiniGet("include signal name", value, "b"), 0);
  EXPECT_EQ(value, "a");
  EXPECT_EQ(ZXiniSet("TMPL_DIR", "D:\\X"), 0);
  EXPECT_EQ(ZXiniGet("TMPL_DIR", value, ""), 0);
  EXPECT_EQ(value, "D:\\X");
}

// The browser starts on all the evaluator reads until a type is kept.
TEST_F(Settings, DefaultFileTypeIsReadOnceAndWrittenOnChange) {
  EXPECT_EQ(TaskWinGetDefFileType(), ZX_TYPE_ALL_RECORDINGS);
  WriteFile(work_ / "zentrix.ini", "DEF_FILE_TYPE=2\n");
  // The value is cached from the first read, so a file written later is not seen until the reset.
  EXPECT_EQ(TaskWinGetDefFileType(), ZX_TYPE_ALL_RECORDINGS);  // kept from the first read
  TaskWinResetDefFileType();
  EXPECT_EQ(TaskWinGetDefFileType(), 2);
  TaskWinSetDefFileType(0);
  // Setting a type rewrites the file with the new value.
  EXPECT_EQ(ReadFile(work_ / "zentrix.ini"), "DEF_FILE_TYPE=0\n");
}

TEST_F(Settings, OptionsFileFoundAboveTheRecording) {
  auto deep = work_ / "a" / "b" / "c";
  std::filesystem::create_directories(deep);
  std::string name;
  std::filesystem::current_path(deep);
  EXPECT_EQ(ZXoptGetTemplate(ZX_TMPL_DISPLAY, name), 0);
  // With no options file anywhere up the tree, the display template is NORMAL.TPL.
  EXPECT_EQ(name, "NORMAL.TPL");
  // This file sits two folders above the current one and is still found. Values are upper-cased
  // and cut at the first blank, so "dist.tpl other" becomes DIST.TPL.
  WriteFile(work_ / "a" / "ZENTRIX.OPF", "\nDISPLAY_TMPL=big.tpl\nprintout_tmpl=dist.tpl other\n");
  EXPECT_EQ(ZXoptGetTemplate(ZX_TMPL_PRINTOUT, name), 0);
  EXPECT_EQ(name, "DIST.TPL");
  EXPECT_EQ(ZXoptGetTemplate(ZX_TMPL_DISPLAY, name), 0);
  EXPECT_EQ(name, "BIG.TPL");
  // Searching the parent folders leaves the current folder unchanged.
  EXPECT_EQ(std::filesystem::current_path(), deep);

  // Writing keeps the other kind's name, in the current folder.
  EXPECT_EQ(ZXoptSetTemplate(ZX_TMPL_DISPLAY, "NEW.TPL"), 0);
  // The write creates the file in the current folder and carries the printout name found above
  // into it.
  EXPECT_EQ(ReadFile(deep / "ZENTRIX.OPF"), "\nDISPLAY_TMPL=NEW.TPL PRINTOUT_TMPL=DIST.TPL");
  EXPECT_EQ(ZXoptGetTemplate(ZX_TMPL_PRINTOUT, name), 0);
  EXPECT_EQ(name, "DIST.TPL");

  // A recording named on the command line makes its folder current.
  std::filesystem::current_path(work_);
  // The recording's folder becomes current, so the file written there earlier is the one read.
  ZXoptSetCommandLinePath((deep / "rec.zth").string());
  EXPECT_EQ(ZXoptGetTemplate(ZX_TMPL_DISPLAY, name), 0);
  EXPECT_EQ(name, "NEW.TPL");
  EXPECT_EQ(std::filesystem::current_path(), deep);
  // Cleared so that the path does not carry into later reads.
  ZXoptSetCommandLinePath("");
}

}  // namespace
