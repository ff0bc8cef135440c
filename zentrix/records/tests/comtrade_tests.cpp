// COMTRADE recordings through the record store: public-style samples, the
// writer, reading back what was written, header path and deletion.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/background_close.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "zentrix/records/binrec.h"
#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_reader.h"
#include "zentrix/records/comtrade_writer.h"
#include "zentrix/records/tests/binrec_builder.h"
#include "zentrix/records/tests/comtrade_maker.h"
#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_columns.h"
#include "zentrix/records/zx_time.h"

namespace {

using zxtest::FirstRecord;
using zxtest::Raw;
using zxtest::ReadFile;
using zxtest::WriteFile;

struct Local {
  int year, month, day, hour, minute, second, ms;
};
Local Split(ZXtime t) {
  Local l{};
  ZXtimeSplit(t, l.year, l.month, l.day, l.hour, l.minute, l.second, l.ms);
  return l;
}

std::vector<double> Values(int set, int channel, int first, int count) {
  std::vector<double> v(count);
  std::vector<int> flags(count);
  int delivered = 0;
  EXPECT_EQ(ZXanaGetValues(set, channel, first, count, 1, delivered, v.data(), flags.data()), 0);
  v.resize(delivered);
  return v;
}

class Comtrade : public zxtest::RecordsTest {};

TEST_F(Comtrade, Reads1991FormWithCrLfAndLowerCaseNames) {
  const std::string dir = zxtest::DataDir().string();
  ASSERT_EQ(ZXsetOpen(1, "sample1991.cfg", dir, ZX_FMT_COMTRADE, 0), 0);
  ZXrecord* rec = FirstRecord(1);
  ASSERT_NE(rec, nullptr);
  std::string station;
  ZXsetGetStation(1, station);
  EXPECT_EQ(station, "SUBSTATION A");
  EXPECT_EQ(rec->anaCount, 3);
  EXPECT_EQ(rec->digCount, 1);
  EXPECT_EQ(rec->recordedRate, 1000);
  EXPECT_EQ(rec->recordedCount, 6);
  ASSERT_EQ(rec->segmentCount, 2);
  EXPECT_EQ(rec->segments[0].rate, 1000);
  EXPECT_EQ(rec->segments[0].count, 4);
  EXPECT_EQ(rec->segments[1].rate, 500);
  EXPECT_EQ(rec->segments[1].count, 2);
  EXPECT_FLOAT_EQ(rec->nominalFrequency, 50.0f);
  Local start = Split(rec->startTime), trig = Split(rec->triggerTime);
  EXPECT_EQ(start.year, 103);
  EXPECT_EQ(start.month, 0);  // January: month/day/year
  EXPECT_EQ(start.day, 2);
  EXPECT_EQ(start.hour, 10);
  EXPECT_EQ(start.ms, 123);
  EXPECT_EQ(trig.ms, 125);
  EXPECT_EQ(rec->hasSecondPath, 0);

  std::string name, unit;
  ZXanaGetName(1, 3, name);
  ZXanaGetUnit(1, 3, unit);
  EXPECT_EQ(name, "VOLTAGE_");
  EXPECT_EQ(unit, "kV");
  ZXdigGetName(1, 1, name);
  EXPECT_EQ(name, "TRIP");
  // a x raw + b: IA 0.5 and offset 1.0.
  auto ia = Values(1, 1, 1, 4);
  ASSERT_EQ(ia.size(), 4u);
  EXPECT_DOUBLE_EQ(ia[0], 0.5 * 10 + 1.0);
  EXPECT_DOUBLE_EQ(ia[3], 0.5 * 16 + 1.0);
  auto v = Values(1, 3, 1, 3);
  EXPECT_NEAR(v[0], 123.45, 1e-4);  // the multiplier is kept as a float
  EXPECT_NEAR(v[2], -123.35, 1e-4);
  auto trip = Raw(1, 1, true, 4);
  EXPECT_EQ(trip, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(ZXsetClose(1), 0);
}

TEST_F(Comtrade, Reads1999FormWithLfAndUpperCaseNames) {
  const std::string dir = zxtest::DataDir().string();
  ASSERT_EQ(ZXsetOpen(2, "sample1999.cfg", dir, ZX_FMT_COMTRADE, 0), 0);
  ZXrecord* rec = FirstRecord(2);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->anaCount, 2);
  EXPECT_EQ(rec->digCount, 1);
  EXPECT_EQ(rec->recordedRate, 2000);
  EXPECT_EQ(rec->recordedCount, 5);
  EXPECT_FLOAT_EQ(rec->nominalFrequency, 60.0f);
  Local start = Split(rec->startTime);
  EXPECT_EQ(start.year, 103);
  EXPECT_EQ(start.month, 1);  // February: day/month/year
  EXPECT_EQ(start.day, 1);
  EXPECT_EQ(start.ms, 500);
  EXPECT_EQ(Split(rec->triggerTime).ms, 501);
  auto va = Values(2, 1, 1, 5);
  EXPECT_EQ(va, (std::vector<double>{2, 0, 10, -14, 18}));  // the empty field reads 0
  auto vb = Raw(2, 2, false, 5);
  EXPECT_EQ(vb, (std::vector<int>{2, -3, 6, 8, 8}));  // 99999 marks a sample as missing
  EXPECT_EQ(Raw(2, 1, true, 5), (std::vector<int>{0, 1, 1, 0, 0}));
}

// The 1999 form's marker of a missing sample, 99999 in ASCII data, is no
// value: the sample reads as the one before it (at the start, as the first
// one after the markers), flagged as made up; the channel's range and a
// native save's step are those of its real samples (99999 cost the save two
// bits: steps of 4), and the open says once how many and where. A 1991
// file knows no marker.
TEST_F(Comtrade, MissingDataMarkersAreReadAsTheSampleBefore) {
  const std::string cfg =
      "S,D,1999\r\n3,2A,1D\r\n1,IA,,,A,0.001,0,0,-99999,99999,1,1,P\r\n2,IB,,,A,1,0,0,-99999,99999,1,1,P\r\n"
      "1,TRIP,,,0\r\n50\r\n1\r\n1000,6\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.002000\r\nASCII\r\n1\r\n";
  const std::string dat =
      "1,0,99999,5,0\r\n2,1000,99999,6,1\r\n3,2000,10,99999,1\r\n4,3000,12,99999,0\r\n5,4000,99999,7,1\r\n"
      "6,5000,14,8,0\r\n";
  WriteFile(Path("MISS.CFG"), cfg);
  WriteFile(Path("MISS.DAT"), dat);
  ASSERT_EQ(ZXsetOpen(1, "MISS.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  const auto flagsOf = [](int channel) {
    std::vector<int> v(6), flags(6);
    int delivered = 0;
    EXPECT_EQ(ZXanaGetRaw(1, channel, 1, 6, 1, delivered, v.data(), flags.data()), 0);
    return flags;
  };
  EXPECT_EQ(Raw(1, 1, false, 6), (std::vector<int>{10, 10, 10, 12, 12, 14}));
  EXPECT_EQ(flagsOf(1), (std::vector<int>{1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(Raw(1, 2, false, 6), (std::vector<int>{5, 6, 6, 6, 7, 8}));
  EXPECT_EQ(flagsOf(2), (std::vector<int>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(Raw(1, 1, true, 6), (std::vector<int>{0, 1, 1, 0, 1, 0}));
  // One value at a time (a measuring axis) says the same.
  int value = 0, flag = 0, delivered = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 2, 4, 1, 1, delivered, &value, &flag), 0);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(flag, 1);
  double range = 0;
  int rawRange = 0;
  ASSERT_EQ(ZXanaGetRange(1, 1, range, rawRange), 0);
  EXPECT_EQ(rawRange, 15);  // 14 and its margin
  EXPECT_EQ(ZXsetOpenNotes(),
            (std::vector<std::string>{
                "5 samples of the .DAT hold the missing-data marker 99999: analogue channel 1 (IA) 3, from sample 1 "
                "to 5; analogue channel 2 (IB) 2, from sample 3 to 4; each is read as the sample before it (at the "
                "start, as the first one after it) and marked as made up"}));
  ASSERT_EQ(ZXsetSaveAs(1, "MISS.ZTH", Dir(), ZX_FMT_NATIVE), 0);
  EXPECT_EQ(ZXsetSaveNotes(), std::vector<std::string>{});
  ZXsetClose(1);

  // The 1991 form has no marker: 99999 is a value.
  std::string cfg1991 = cfg;
  cfg1991.replace(0, cfg1991.find("\r\n"), "S,D");
  WriteFile(Path("MISS.CFG"), cfg1991);
  ASSERT_EQ(ZXsetOpen(1, "MISS.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(1, 1, false, 2), (std::vector<int>{99999, 99999}));
  EXPECT_EQ(ZXsetOpenNotes(), std::vector<std::string>{});
}

// A value of an ASCII .DAT beyond what a sample holds (32 bits) is read as
// the bound it passes, and the open says so once, how many and where
// (before: held at the bound without a word, and a conversion wrote the
// bound as the value). A value within the bounds, however wide, says
// nothing; a digital value beyond them stays active.
TEST_F(Comtrade, ValuesBeyondWhatASampleHoldsAreSaidOnce) {
  const std::string cfg =
      "S,D,1999\r\n3,2A,1D\r\n1,IA,,,A,0.001,0,0,-99999,99999,1,1,P\r\n2,IB,,,A,1,0,0,-99999,99999,1,1,P\r\n"
      "1,TRIP,,,0\r\n50\r\n1\r\n1000,5\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.002000\r\nASCII\r\n1\r\n";
  const std::string dat = "1,0,5,70000,0\r\n2,1000,12345678901,-70000,12345678901\r\n3,2000,-98765432109,1,1\r\n"
                          "4,3000,2147483647,2,0\r\n5,4000,6,3,0\r\n";
  WriteFile(Path("WIDE.CFG"), cfg);
  WriteFile(Path("WIDE.DAT"), dat);
  ASSERT_EQ(ZXsetOpen(1, "WIDE.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(1, 1, false, 5), (std::vector<int>{5, INT32_MAX, INT32_MIN, INT32_MAX, 6}));
  EXPECT_EQ(Raw(1, 2, false, 5), (std::vector<int>{70000, -70000, 1, 2, 3}));
  EXPECT_EQ(Raw(1, 1, true, 5), (std::vector<int>{0, INT32_MAX, 1, 0, 0}));  // active
  EXPECT_EQ(ZXsetOpenNotes(),
            (std::vector<std::string>{
                "3 samples of the .DAT reach the bounds of a sample, -2147483648 and 2147483647: analogue channel 1 "
                "(IA) 3, from sample 2 to 4; a value beyond them is read as the bound it passes"}));
  ZXsetClose(1);

  // Within the bounds nothing is said.
  WriteFile(Path("WIDE.DAT"), "1,0,5,70000,0\r\n2,1000,2147483646,-70000,1\r\n3,2000,-2147483647,1,1\r\n"
                              "4,3000,7,2,0\r\n5,4000,6,3,0\r\n");
  ASSERT_EQ(ZXsetOpen(1, "WIDE.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(1, 1, false, 3), (std::vector<int>{5, 2147483646, -2147483647}));
  EXPECT_EQ(ZXsetOpenNotes(), std::vector<std::string>{});
}

// The data lines' time stamps are not read (the rates place the samples),
// but where they disagree with that by more than half a sample at the
// highest rate the open says so once: a slower rate whose first sample is
// stamped one of its own periods after the last sample of the rate before
// (the rates place it one period of that rate after), stamps in another
// time unit (timemult). Stamps that agree, or that are left out, say
// nothing.
TEST_F(Comtrade, TimeStampsThatDisagreeWithTheRatesAreSaidOnce) {
  const std::string cfg1991 = ReadFile(zxtest::DataDir() / "sample1991.cfg");
  const std::string dat1991 = ReadFile(zxtest::DataDir() / "sample1991.dat");
  const std::string cfg1999 = ReadFile(zxtest::DataDir() / "SAMPLE1999.CFG");
  const auto with = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // Without its sample marked as missing, which the open would say too.
  const std::string dat1999 = with(ReadFile(zxtest::DataDir() / "SAMPLE1999.DAT"), ",99999,", ",10,");
  zx_testing::ComtradeShape large;
  large.analogue = 6;
  large.digital = 4;
  large.segments = {{2000, 100000}, {1000, 60000}};
  std::string lateDat;
  zx_testing::AppendComtradeSamples(large, 2000, 0, 0, 0, 100000, lateDat);
  zx_testing::AppendComtradeSamples(large, 1000, 100000, 49999500 + 1000, 0, 60000, lateDat);
  const struct {
    const char* what;
    std::string cfg, dat;
    std::vector<std::string> notes;
  } cases[] = {
      {"stamps that agree", cfg1991, dat1991, {}},
      {"the slower rate a period of its own late", cfg1991,
       with(with(dat1991, "5,4000,", "5,5000,"), "6,6000,", "6,7000,"),
       {"the time stamps of the .DAT are not read: data line 5 is stamped 5000 microseconds, where the rates place "
        "it at 4000 (more than half a sample, 500 microseconds, apart)"}},
      {"stamps in units of two microseconds", with(cfg1999, "ASCII\n1\n", "ASCII\n2\n"), dat1999,
       {"the time stamps of the .DAT are not read: data line 5 is stamped 4000 microseconds, where the rates place "
        "it at 2000 (more than half a sample, 250 microseconds, apart)"}},
      {"stamps left out", cfg1999, with(with(dat1999, "4,1500,", "4,,"), "5,2000,", "5,,"), {}},
      // Large enough to be read in pieces side by side.
      {"a large recording whose slower rate is a period of its own late", zx_testing::ComtradeCfg(large), lateDat,
       {"the time stamps of the .DAT are not read: data line 100001 is stamped 50000500 microseconds, where the rates "
        "place it at 50000000 (more than half a sample, 250 microseconds, apart)"}},
      {"a large recording whose stamps agree", zx_testing::ComtradeCfg(large), zx_testing::ComtradeDat(large), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("STAMP.CFG"), c.cfg);
    WriteFile(Path("STAMP.DAT"), c.dat);
    ASSERT_EQ(ZXsetOpen(1, "STAMP.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
    EXPECT_EQ(ZXsetOpenNotes(), c.notes);
    ZXsetClose(1);
  }
}

// A .DAT that holds lines after the last sample the configuration gives
// keeps them unread (the rates place the samples the .CFG gives), and the
// open says so once, how many (before: they were dropped without a word,
// and a conversion wrote the shorter recording with exit 0). Blank lines
// after the last sample, a last line without its line end, say nothing.
TEST_F(Comtrade, SamplesBeyondWhatTheCfgGivesAreSaid) {
  const std::string cfg = ReadFile(zxtest::DataDir() / "sample1991.cfg");
  const std::string dat = ReadFile(zxtest::DataDir() / "sample1991.dat");
  zx_testing::ComtradeShape large;
  large.analogue = 6;
  large.digital = 4;
  large.segments = {{2000, 100000}, {1000, 60000}};
  const std::string largeDat = zx_testing::ComtradeDat(large);
  std::string largeLonger = largeDat;
  zx_testing::AppendComtradeSamples(large, 1000, 160000, 110000000, 0, 3, largeLonger);
  // The samples read where the .DAT holds just those the .CFG gives.
  WriteFile(Path("LONG.CFG"), cfg);
  WriteFile(Path("LONG.DAT"), dat);
  ASSERT_EQ(ZXsetOpen(1, "LONG.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  const std::vector<int> exact = Raw(1, 1, false, 8);
  ZXsetClose(1);
  const struct {
    const char* what;
    std::string cfg, dat;
    std::vector<std::string> notes;
  } cases[] = {
      {"two samples more", cfg, dat + "7,8000,22,-32,-98,0\r\n8,10000,24,-34,-96,1\r\n",
       {"the .DAT holds 2 lines after sample 6, the last the .CFG gives: they are not read"}},
      {"one more, without its line end", cfg, dat + "7,8000,22,-32,-98,0",
       {"the .DAT holds 1 line after sample 6, the last the .CFG gives: it is not read"}},
      {"blank lines after the last sample", cfg, dat + "\r\n \r\n\x1a", {}},
      {"the last line without its line end", cfg, dat.substr(0, dat.size() - 2), {}},
      // Large enough to be read in pieces side by side.
      {"a large recording three samples longer", zx_testing::ComtradeCfg(large), largeLonger,
       {"the .DAT holds 3 lines after sample 160000, the last the .CFG gives: they are not read"}},
      {"a large recording as long as its .CFG", zx_testing::ComtradeCfg(large), largeDat, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("LONG.CFG"), c.cfg);
    WriteFile(Path("LONG.DAT"), c.dat);
    ASSERT_EQ(ZXsetOpen(1, "LONG.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
    EXPECT_EQ(ZXsetOpenNotes(), c.notes);
    ZXrecord* rec = FirstRecord(1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->recordedCount, c.cfg == cfg ? 6 : 160000);
    if (c.cfg == cfg) { EXPECT_EQ(Raw(1, 1, false, 8), exact); }
    ZXsetClose(1);
  }
}

// A configuration without its data is no recording: nothing is made up
// (the reasons are in reason_tests.cpp).
TEST_F(Comtrade, MissingDataIsRefused) {
  CopyFixture("sample1991.cfg");
  EXPECT_EQ(ZXsetOpen(1, "sample1991.cfg", Dir(), ZX_FMT_COMTRADE, 0), ZX_ERR_NOFILE);
  ZXset* set = nullptr;
  EXPECT_EQ(ZXsetLookup(1, set), 0);
  EXPECT_EQ(ZXsetOpen(2, "nothing.cfg", Dir(), ZX_FMT_COMTRADE, 0), ZX_ERR_NOFILE);
  // The single-file form of later revisions is refused, even beside a .cfg.
  CopyFixture("sample1991.dat");
  WriteFile(Path("sample1991.cff"), "--- file type: CFG ---");
  EXPECT_EQ(ZXsetOpen(2, "sample1991.cff", Dir(), ZX_FMT_COMTRADE, 0), ZX_ERR_UNSUPPORTED);
}

// A field that must be a number and is not makes the open fail as a format
// error (7), in the evaluator and in Distmill alike, with nothing of the
// recording left in the store: a multiplier, an offset, a rate, a sample
// value, in a small data text (read line by line) and a large one (read in
// pieces side by side, where a line that is not as usual goes back to the
// plain reading).
TEST_F(Comtrade, NumberFieldsThatAreNotNumbersAreAFormatError) {
  const std::string dates = "01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.005000\r\nASCII\r\n";
  auto cfg = [&](const std::string& a, const std::string& b, const std::string& rate, int samples) {
    return "S,1\r\n3,2A,1D\r\n1,IA,,,A," + a + "," + b + ",0,-32767,32767\r\n2,IB,,,A,1,0,0,-32767,32767\r\n"
           "1,TRIP,0\r\n50\r\n1\r\n" + rate + "," + std::to_string(samples) + "\r\n" + dates;
  };
  auto dat = [](int samples, int badAt, const std::string& bad) {
    std::string d;
    for (int i = 0; i < samples; ++i)
      d += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," +
           (i == badAt ? bad : std::to_string(i % 100)) + "," + std::to_string(-(i % 50)) + "," +
           std::to_string(i % 2) + "\r\n";
    return d;
  };
  constexpr int kLarge = 400000;  // more than 4 MiB of data text
  struct Case {
    const char* what;
    std::string cfg, dat;
  } cases[] = {
      {"multiplier", cfg("abc", "0", "1000", 20), dat(20, -1, "")},
      {"offset", cfg("0.01", "x", "1000", 20), dat(20, -1, "")},
      {"rate", cfg("0.01", "0", "1k", 20), dat(20, -1, "")},
      {"sample value", cfg("0.01", "0", "1000", 20), dat(20, 7, "abc")},
      {"lone sign", cfg("0.01", "0", "1000", 20), dat(20, 7, "-")},
      {"sample value of a large text", cfg("0.01", "0", "1000", kLarge), dat(kLarge, kLarge - 10, "1O")},
  };
  for (bool converter : {false, true}) {
    ZXsetConverterMode(converter);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (converter ? " (converter)" : ""));
      WriteFile(Path("bad.cfg"), c.cfg);
      WriteFile(Path("bad.dat"), c.dat);
      EXPECT_EQ(ZXsetOpen(1, "bad.cfg", Dir(), ZX_FMT_COMTRADE, 0), ZX_ERR_FORMAT);
      ZXset* set = nullptr;
      EXPECT_EQ(ZXsetLookup(1, set), 0);
    }
  }
}

// A byte-order mark before the first line of the configuration is no part
// of the station's name.
TEST_F(Comtrade, AByteOrderMarkIsNoPartOfTheStation) {
  WriteFile(Path("bom.cfg"), "\xEF\xBB\xBF" + ReadFile(zxtest::DataDir() / "sample1991.cfg"));
  CopyFixture("sample1991.dat");
  std::filesystem::rename(Path("sample1991.dat"), Path("bom.dat"));
  ASSERT_EQ(ZXsetOpen(1, "bom.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  std::string station;
  ZXsetGetStation(1, station);
  EXPECT_EQ(station, "SUBSTATION A");
}

TEST_F(Comtrade, ShortDataFailsAndLeavesNothing) {
  CopyFixture("sample1991.cfg");
  WriteFile(Path("sample1991.dat"), "1,0,10,-20,12345,0\r\n2,1000,12\r\n");
  EXPECT_EQ(ZXsetOpen(1, "sample1991.cfg", Dir(), ZX_FMT_COMTRADE, 0), 1);
  ZXset* set = nullptr;
  EXPECT_EQ(ZXsetLookup(1, set), 0);
  // A huge sample count against a tiny data file is refused before allocating.
  std::string cfg = ReadFile(zxtest::DataDir() / "sample1991.cfg");
  size_t at = cfg.find("500,6");
  cfg.replace(at, 5, "500,900000000");
  WriteFile(Path("big.cfg"), cfg);
  WriteFile(Path("big.dat"), "1,0,1,2,3,0\r\n");
  EXPECT_EQ(ZXsetOpen(1, "big.cfg", Dir(), ZX_FMT_COMTRADE, 0), 1);
}

// Large data files are read in buffers of whole lines, side by side where
// cores allow; a line too long for a buffer (here 300,000 characters, read
// as pieces of 2,999) sends the reading to the mapped file. Whichever way,
// the samples are those of the lines as the line splitter gives them.
TEST_F(Comtrade, LargeDataFilesReadAsTheirLinesSay) {
  constexpr int kSamples = 240000;
  for (bool longLine : {false, true}) {
    std::string cfg =
        "BIG,1\r\n4,3A,1D\r\n1,IA,,,A,1,0,0,-32767,32767\r\n2,IB,,,A,1,0,0,-32767,32767\r\n"
        "3,IC,,,A,1,0,0,-32767,32767\r\n1,TRIP,0\r\n50\r\n1\r\n1000," +
        std::to_string(kSamples) + "\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.100000\r\nASCII\r\n";
    std::string dat;
    for (int i = 0; i < kSamples + 200; ++i) {
      // Each analogue channel's largest magnitude once, in a later piece.
      const int ia = i == kSamples * 3 / 4 ? 32100 : i % 30000, ib = i == kSamples / 3 ? -32200 : -(i % 20000);
      dat += std::to_string(i + 1) + "," + std::to_string(i) + "," + std::to_string(ia) + "," + std::to_string(ib) +
             ", " + std::to_string(i % 7) + "," + std::to_string((i / 3) % 2);
      if (longLine && i == kSamples / 2)
        for (int k = 0; k < 150000; ++k) dat += ",1";
      dat += i % 5 ? "\r\n" : "\n";
    }
    ASSERT_GT(dat.size(), size_t{4} << 20);
    WriteFile(Path("big.cfg"), cfg);
    WriteFile(Path("big.dat"), dat);
    // What the lines say.
    std::vector<std::vector<int>> want(4);
    ZXcomLines lines(dat);
    for (int j = 0; j < kSamples; ++j) {
      std::string_view line;
      std::int32_t v[4] = {};
      ASSERT_TRUE(lines.Next(line) && ZXcomParseDataLine(line, 4, v));
      for (int c = 0; c < 4; ++c) want[static_cast<size_t>(c)].push_back(v[c]);
    }
    ASSERT_EQ(ZXsetOpen(1, "big.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0) << longLine;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Raw(1, c + 1, false, kSamples), want[static_cast<size_t>(c)]) << longLine << c;
    // The channels' ranges: their largest magnitude with the margin.
    for (int c = 0; c < 3; ++c) {
      int largest = 0;
      for (int v : want[static_cast<size_t>(c)]) largest = std::max(largest, std::abs(v));
      ZXanaChan* chan = nullptr;
      ASSERT_EQ(ZXanaFind(1, c + 1, chan), 0);
      EXPECT_EQ(chan->range, static_cast<int>(largest * 1.1)) << longLine << c;
    }
    EXPECT_EQ(Raw(1, 1, true, kSamples), want[3]) << longLine;
    ZXsetClose(1);
  }
}

// Many digital channels read side by side: the lines go through tiles of
// whole 64-value words per channel, so words across two segments, across
// the pieces' ends and at the ends of the data must come out as the lines
// say. A value that needs the wide form (a digital 2, an analogue beyond
// 16 bits) late in the file leaves the reading to the plain way, with the
// same values.
TEST_F(Comtrade, ManyDigitalChannelsReadAsTheirLinesSay) {
  constexpr int kFirst = 100003, kSecond = 140001, kSamples = kFirst + kSecond, kDigital = 20;
  std::string cfg = "BIG,1\r\n" + std::to_string(2 + kDigital) + ",2A," + std::to_string(kDigital) +
                    "D\r\n1,IA,,,A,1,0,0,-32767,32767\r\n2,IB,,,A,1,0,0,-32767,32767\r\n";
  for (int d = 0; d < kDigital; ++d) cfg += std::to_string(d + 1) + ",D" + std::to_string(d) + ",0\r\n";
  cfg += "50\r\n2\r\n1000," + std::to_string(kFirst) + "\r\n1000," + std::to_string(kSamples) +
         "\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.100000\r\nASCII\r\n";
  struct Case {
    const char* name;
    int at;             // the sample given the value below (-1: none)
    const char* field;  // replaces that sample's last digital field
    bool analogue;      // replaces its first analogue field instead
  } cases[] = {
      {"all compact", -1, "", false},
      {"a digital 2", kSamples - 70, "2", false},
      {"an analogue beyond 16 bits", kSamples - 3, "40000", true},
  };
  for (const Case& c : cases) {
    std::string dat;
    for (int i = 0; i < kSamples; ++i) {
      std::string line = std::to_string(i + 1) + "," + std::to_string(i);
      line += "," + (c.analogue && i == c.at ? std::string(c.field) : std::to_string((i * 7) % 60001 - 30000));
      line += "," + std::to_string(-(i % 999));
      for (int d = 0; d < kDigital; ++d) {
        // Runs of ones and zeros of many lengths, a channel always 1, one always 0.
        const int bit = d == 0 ? 1 : d == 1 ? 0 : ((i / (d * 3 + 1)) + d) % 2;
        line += "," + (!c.analogue && i == c.at && d == kDigital - 1 ? std::string(c.field) : std::to_string(bit));
      }
      dat += line + (i % 3 ? "\n" : "\r\n");
    }
    ASSERT_GT(dat.size(), size_t{4} << 20);
    WriteFile(Path("many.cfg"), cfg);
    WriteFile(Path("many.dat"), dat);
    std::vector<std::vector<int>> want(2 + kDigital);
    ZXcomLines lines(dat);
    for (int j = 0; j < kSamples; ++j) {
      std::string_view line;
      std::int32_t v[2 + kDigital] = {};
      ASSERT_TRUE(lines.Next(line) && ZXcomParseDataLine(line, 2 + kDigital, v));
      for (size_t k = 0; k < want.size(); ++k) want[k].push_back(v[k]);
    }
    ASSERT_EQ(ZXsetOpen(1, "many.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0) << c.name;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(Raw(1, k + 1, false, kSamples), want[static_cast<size_t>(k)]) << c.name << k;
    for (int d = 0; d < kDigital; ++d)
      EXPECT_EQ(Raw(1, d + 1, true, kSamples), want[static_cast<size_t>(2 + d)]) << c.name << " digital " << d;
    ZXsetClose(1);
  }
}

// The pieces read side by side take their first lines from the sample
// numbers that begin them and find out as they read whether they were
// right; numbers that do not count the lines (from 0, one left out or
// given twice halfway, going down) and lines past the samples (text among
// them) give the samples the lines say all the same.
TEST_F(Comtrade, SampleNumbersThatDoNotCountTheLinesChangeNothing) {
  constexpr int kLines = 260000;
  struct Case {
    const char* name;
    int samples;                  // the configuration's sample count
    int (*number)(int line);      // the sample number written on a line
    bool textAfter;               // a few lines of text past the samples
  } cases[] = {
      {"from 1", kLines, [](int i) { return i + 1; }, false},
      {"from 0", kLines, [](int i) { return i; }, false},
      {"one left out halfway", kLines, [](int i) { return i + 1 + (i >= kLines / 2); }, false},
      {"one given twice halfway", kLines, [](int i) { return i + 1 - (i > kLines / 2); }, false},
      {"one given twice, lines past the samples", kLines - 5000, [](int i) { return i + 1 - (i > kLines / 2); },
       false},
      {"going down", kLines, [](int i) { return kLines - i; }, false},
      {"lines past the samples", kLines / 3, [](int i) { return i + 1; }, true},
  };
  for (const Case& c : cases) {
    std::string cfg =
        "BIG,1\r\n6,4A,2D\r\n1,IA,,,A,1,0,0,-32767,32767\r\n2,IB,,,A,1,0,0,-32767,32767\r\n"
        "3,IC,,,A,1,0,0,-32767,32767\r\n4,ID,,,A,1,0,0,-32767,32767\r\n1,TRIP,0\r\n2,CLOSE,0\r\n50\r\n1\r\n1000," +
        std::to_string(c.samples) + "\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.100000\r\nASCII\r\n";
    std::string dat;
    for (int i = 0; i < kLines; ++i) {
      if (c.textAfter && i > c.samples && i % 1000 == 0) dat += "no data here\r\n\r\n";
      dat += std::to_string(c.number(i)) + "," + std::to_string(i * 250) + "," + std::to_string(i % 30011 - 15000) +
             "," + std::to_string(-(i % 777)) + "," + std::to_string(i % 3) + "," + std::to_string((i * 13) % 1001) +
             "," + std::to_string((i / 7) % 2) + "," + std::to_string((i / 64) % 2) + "\r\n";
    }
    ASSERT_GT(dat.size(), size_t{4} << 20) << c.name;
    WriteFile(Path("num.cfg"), cfg);
    WriteFile(Path("num.dat"), dat);
    std::vector<std::vector<int>> want(6);
    ZXcomLines lines(dat);
    for (int j = 0; j < c.samples; ++j) {
      std::string_view line;
      std::int32_t v[6] = {};
      ASSERT_TRUE(lines.Next(line) && ZXcomParseDataLine(line, 6, v));
      for (size_t k = 0; k < want.size(); ++k) want[k].push_back(v[k]);
    }
    ASSERT_EQ(ZXsetOpen(1, "num.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0) << c.name;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Raw(1, k + 1, false, c.samples), want[static_cast<size_t>(k)]) << c.name << k;
    for (int d = 0; d < 2; ++d) EXPECT_EQ(Raw(1, d + 1, true, c.samples), want[static_cast<size_t>(4 + d)]) << c.name << d;
    ZXsetClose(1);
  }
}

TEST_F(Comtrade, HeaderFileIsNotedAndCreatedOnRequest) {
  CopyFixture("sample1991.cfg");
  CopyFixture("sample1991.dat");
  ASSERT_EQ(ZXsetOpen(1, "sample1991.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ZXrecord* rec = FirstRecord(1);
  EXPECT_EQ(rec->hasSecondPath, 0);
  ZXpath hdr;
  ASSERT_EQ(ZXcomHeaderPath(rec->id, hdr), 0);
  EXPECT_EQ(hdr.fileName, "sample1991.HDR");
  EXPECT_TRUE(std::filesystem::exists(Path("sample1991.HDR")));
  EXPECT_EQ(std::filesystem::file_size(Path("sample1991.HDR")), 0u);
  EXPECT_EQ(rec->hasSecondPath, 1);
  EXPECT_EQ(ZXcomHeaderPath(9999, hdr), ZX_ERR_ARG);
}

TEST_F(Comtrade, TheHeaderFileIsMadeOnlyUnderItsOwnName) {
  CopyFixture("sample1991.cfg");
  CopyFixture("sample1991.dat");
  ASSERT_EQ(ZXsetOpen(1, "sample1991.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  zxtest::ExpectCompanionMadeOnlyUnderItsOwnName(Path("sample1991.HDR"), [] {
    std::string dir, name;
    return ZXsetGetHeaderPath(1, 1, dir, name);
  });
}

TEST_F(Comtrade, DeletionRemovesAllFilesOrNone) {
  for (auto name : {"a.cfg", "a.dat"}) WriteFile(Path(name), "x");
  EXPECT_EQ(ZXfileDelete("a.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("a.cfg")));
  EXPECT_FALSE(std::filesystem::exists(Path("a.dat")));
  for (auto name : {"b.cfg", "b.DAT", "b.HDR"}) WriteFile(Path(name), "x");
  EXPECT_EQ(ZXfileDelete("b.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  EXPECT_TRUE(std::filesystem::is_empty(work_));
  // Without its data file nothing is removed.
  WriteFile(Path("c.cfg"), "x");
  EXPECT_EQ(ZXfileDelete("c.cfg", Dir(), ZX_FMT_COMTRADE), ZX_ERR_NOFILE);
  EXPECT_TRUE(std::filesystem::exists(Path("c.cfg")));
}

// A binary recorder recording with two analogue channels (the even one in
// steps of 16), one digital group, named through plot.txt.
void WriteRecorderSource(const std::filesystem::path& dir, int samples = 300) {
  zxtest::RFileLayout layout;
  layout.trigger = 201;
  std::vector<int> a0, a1, d;
  for (int i = 0; i < samples; ++i) {
    a0.push_back(((i * 37) % 400 - 200) * 16);
    a1.push_back((i * 101) % 6000 - 3000);
    d.push_back(i % 3 == 0 ? 0x05 : 0x02);
  }
  layout.analogue = {a0, a1};
  layout.digitalGroups = {d};
  WriteFile(dir / "R0001.042", zxtest::BuildRFile(layout));
  WriteFile(dir / "plot.txt",
            "N: 7\r\nS: NORTH\r\nA 0 : V1 /TR:1600.0 /UN:kV\r\nA 1 : I1 /TR:32.0 /UN:A\r\nD 0 : TRIP\r\nD 2 : CLOSE\r\n");
}

TEST_F(Comtrade, WrittenFilesReadBackEqual) {
  WriteRecorderSource(work_);
  ASSERT_EQ(ZXsetOpen(0, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(0, "copy.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  ASSERT_EQ(ZXsetOpen(1, "copy.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);

  ZXrecord* a = FirstRecord(0);
  ZXrecord* b = FirstRecord(1);
  EXPECT_EQ(b->anaCount, a->anaCount);
  EXPECT_EQ(b->digCount, a->digCount);
  EXPECT_EQ(b->recordedRate, 1000);
  EXPECT_EQ(b->recordedCount, 300);
  EXPECT_EQ(b->triggerTime, a->triggerTime);
  EXPECT_EQ(b->startTime, a->startTime);
  EXPECT_EQ(b->triggerSample, a->triggerSample);
  for (int c = 1; c <= a->anaCount; ++c) {
    std::string n0, n1, u0, u1;
    ZXanaGetName(0, c, n0);
    ZXanaGetName(1, c, n1);
    ZXanaGetUnit(0, c, u0);
    ZXanaGetUnit(1, c, u1);
    EXPECT_EQ(n1, n0);
    EXPECT_EQ(u1, u0);
    EXPECT_EQ(Raw(1, c, false, 300), Raw(0, c, false, 300)) << c;
    auto p0 = Values(0, c, 1, 300), p1 = Values(1, c, 1, 300);
    ASSERT_EQ(p0.size(), p1.size());
    for (size_t i = 0; i < p0.size(); ++i) EXPECT_NEAR(p1[i], p0[i], 1e-4 * (1 + std::fabs(p0[i])));
  }
  for (int c = 1; c <= a->digCount; ++c) EXPECT_EQ(Raw(1, c, true, 300), Raw(0, c, true, 300)) << c;
  std::string station;
  ZXsetGetStation(1, station);
  EXPECT_EQ(station, "NORTH");
}

TEST_F(Comtrade, WriterLines) {
  WriteRecorderSource(work_, 300);
  ASSERT_EQ(ZXsetOpen(0, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(0, "out.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  auto cfg = tqv::text::SplitLines(ReadFile(Path("out.CFG")));
  ASSERT_GE(cfg.size(), 17u);
  EXPECT_EQ(cfg[0], "NORTH,7");  // binary recorder source: the station number label
  EXPECT_EQ(cfg[1], "10,2A,8D");
  // The multiplier "%f" (the store scales with 100 x the single-precision
  // 0.005, which reads back as the single-precision 0.5), offset 0, the
  // 16-bit range.
  EXPECT_EQ(cfg[2], "1,V1,,,kV,0.500000,0,0,-32768,32767");
  EXPECT_EQ(cfg[4], "1,TRIP,0");
  EXPECT_EQ(cfg[12], "50");
  EXPECT_EQ(cfg[13], "1");
  EXPECT_EQ(cfg[14], "1000,300");
  EXPECT_EQ(cfg[15], "03/12/04,10:05:07.050000");  // 200 samples before the trigger
  EXPECT_EQ(cfg[16], "03/12/04,10:05:07.250000");
  EXPECT_EQ(cfg[17], "ASCII");
  auto dat = tqv::text::SplitLines(ReadFile(Path("out.DAT")));
  ASSERT_EQ(dat.size(), 300u);
  EXPECT_EQ(dat[1].rfind("2,1000,", 0), 0u);
  // Negative raw values keep six digits after the sign.
  EXPECT_EQ(dat[0], "1,0,-003200,-003000,1,0,1,0,0,0,0,0") << dat[0];
}

// The multiplier and offset of a channel line, as written and as numbers.
struct ChannelReals {
  std::string a, b;
};
ChannelReals AnalogueReals(const std::string& cfgText, int channel) {
  auto lines = tqv::text::SplitLines(cfgText);
  auto fields = ZXcomFields(lines.at(static_cast<size_t>(channel) + 1));
  return {std::string(fields.at(5)), std::string(fields.at(6))};
}

TEST_F(Comtrade, MultipliersAndOffsetsReadBackAsTheReaderKeepsThem) {
  // "%f" where it reads back as the same value; six fixed decimals alone
  // wrote 8.3e-7 as 0.000001 (20 % off) and 6.6e-8 as 0.000000 (a channel of
  // zeros). The reader keeps a multiplier in single precision, an offset in
  // double precision.
  WriteRecorderSource(work_, 50);
  ASSERT_EQ(ZXsetOpen(0, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ZXanaChan* chan = nullptr;
  ASSERT_EQ(ZXanaFind(0, 1, chan), 0);
  const double recordScale = FirstRecord(0)->scale;
  struct Case {
    float scale;
    double offset;
  } cases[] = {{1e-9f, 0},   {6.6e-8f, 0},        {8.3e-7f, 0},   {1.2345678e-5f, 0}, {0.01f, 0},
               {0.5f, 0},    {3.3f, 0},           {1234.567f, 0}, {1e6f, 0},          {0.5f, -1.25e-7},
               {0.5f, 49.999999999}, {0.5f, -123456.7890123}};
  ZXsetConverterMode(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    chan->scale = c.scale;
    chan->offset = c.offset;
    ASSERT_EQ(ZXsetSaveAs(0, "m.cfg", Dir(), ZX_FMT_COMTRADE), 0);
    const ChannelReals r = AnalogueReals(ReadFile(Path("m.CFG")), 1);
    EXPECT_LE(r.a.size(), 32u);
    EXPECT_LE(r.b.size(), 32u);
    const double a = static_cast<double>(c.scale) * recordScale;
    EXPECT_EQ(static_cast<float>(std::strtod(r.a.c_str(), nullptr)), static_cast<float>(a)) << r.a;
    // The form of "%f" whenever that reads back the same.
    const std::string fixed = tqv::text::FormatFixed(a, 6);
    if (static_cast<float>(std::strtod(fixed.c_str(), nullptr)) == static_cast<float>(a)) {
      EXPECT_EQ(r.a, fixed);
    }
    EXPECT_EQ(std::strtod(r.b.c_str(), nullptr), c.offset) << r.b;
    if (c.offset == 0) {
      EXPECT_EQ(r.b, "0");
    }
    if (c.offset != 0) continue;
    // Read back, the reader keeps the multiplier in single precision: the
    // values agree to its last place.
    ASSERT_EQ(ZXsetOpen(1, "m.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    const auto before = Values(0, 1, 1, 50), after = Values(1, 1, 1, 50);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_NEAR(after[i], before[i], std::fabs(before[i]) * 0x1p-23) << i;
    ZXsetClose(1);
  }
  // No real field holds an infinite multiplier: the save is refused whole.
  chan->scale = INFINITY;
  EXPECT_EQ(ZXsetSaveAs(0, "inf.cfg", Dir(), ZX_FMT_COMTRADE), ZX_ERR_FORMAT);
  EXPECT_FALSE(std::filesystem::exists(Path("inf.CFG")));
}

// A COMTRADE offset b that is no whole number of raw units (0.3 on units
// of 0.5) is kept by a save: the samples are delivered with the whole raw
// units of b, and the rest is the offset written (before, the rest was
// left out, and every sample was written shifted: 5.3 read back as 5.5).
TEST_F(Comtrade, ASaveKeepsAnOffsetOfNoWholeNumberOfRawUnits) {
  WriteFile(Path("O.CFG"), "S,D,1999\r\n3,2A,1D\r\n1,IA,,,A,0.5,0.3,0,-32768,32767,1,1,P\r\n"
                           "2,UA,,,kV,0.01,-1.2345,0,-32768,32767,1,1,P\r\n1,TRIP,,,0\r\n50\r\n1\r\n1000,4\r\n"
                           "01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.001000\r\nASCII\r\n1\r\n");
  WriteFile(Path("O.DAT"), "1,0,10,100,0\r\n2,1000,-10,-100,1\r\n3,2000,0,0,0\r\n4,3000,32767,-32768,1\r\n");
  ASSERT_EQ(ZXsetOpen(1, "O.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Values(1, 1, 1, 4), (std::vector<double>{5.3, -4.7, 0.3, 16383.8}));
  // Two records make the writer write (one COMTRADE recording is copied).
  ASSERT_EQ(ZXsetOpen(2, "O.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "OUT.CFG", Dir(), ZX_FMT_COMTRADE), 0);
  ASSERT_EQ(ZXsetOpen(3, "OUT.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  for (int channel = 1; channel <= 4; ++channel) {
    SCOPED_TRACE(channel);
    const auto before = Values(1, channel, 1, 4), after = Values(3, channel, 1, 4);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-9 * (1 + std::fabs(before[i]))) << i;
  }
}

// A channel whose values need more than 16 bits goes into the native
// format in steps of several raw units, each value rounded to the nearest
// step: the nearest to the value the recording gives, its offset b with
// what is left of it past whole raw units (before, the values with the
// whole units alone were rounded: 5.3 A, raw 10 of 0.5 A and b = 0.3, was
// written as 6 A in steps of 1 A, 0.7 off).
TEST_F(Comtrade, ANativeSaveInWiderStepsRoundsTheValuesAsRecorded) {
  const struct {
    const char* what;
    const char* b;
    int low, high;  // raw extremes
  } cases[] = {
      {"b 0.3 on 0.5", "0.3", -32768, 32767},
      {"b 0.25 on 0.5, half a raw unit", "0.25", -32768, 32767},
      {"b -0.25 on 0.5", "-0.25", -32768, 32767},
      {"b 0.3 on 0.5, wider", "0.3", -98303, 98302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("W.CFG"), std::string("S,D,1999\r\n1,1A,0D\r\n1,IA,,,A,0.5,") + c.b +
                                 ",0,-32768,32767,1,1,P\r\n50\r\n1\r\n1000,7\r\n01/02/2003,10:20:30.000000\r\n"
                                 "01/02/2003,10:20:30.001000\r\nASCII\r\n1\r\n");
    const int raw[7] = {10, -10, 0, 1, -1, c.high, c.low};
    std::string dat;
    for (int i = 0; i < 7; ++i) dat += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + std::to_string(raw[i]) + "\r\n";
    WriteFile(Path("W.DAT"), dat);
    ASSERT_EQ(ZXsetOpen(1, "W.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetSaveAs(1, "W.ZTH", Dir(), ZX_FMT_NATIVE), 0) << ZXreasonText(ZX_ERR_FORMAT);
    ASSERT_EQ(ZXsetSaveNotes().size(), 1u);
    const std::string& note = ZXsetSaveNotes()[0];
    const size_t at = note.find("in steps of ");
    ASSERT_NE(at, std::string::npos) << note;
    const int step = std::atoi(note.c_str() + at + 12);
    ASSERT_EQ(ZXsetOpen(2, "W.ZTH", Dir(), ZX_FMT_NATIVE, 0), 0);
    const auto before = Values(1, 1, 1, 7), after = Values(2, 1, 1, 7);
    ASSERT_EQ(after.size(), before.size());
    // Each within half a step (0.5 A a raw unit) of the value recorded.
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_LE(std::fabs(after[i] - before[i]), 0.5 * step * 0.5 + 1e-9) << i << ": " << before[i] << " written as " << after[i];
    ZXsetClose(1);
    ZXsetClose(2);
    std::filesystem::remove(Path("W.ZTH"));
    std::filesystem::remove(Path("W.ZTX"));
  }
}

// A recorder file holds its even analogue channels (1, 3, ...) in 12 bits,
// steps of 16 raw units: each value is cut toward zero to its step (the
// format's rule), and the save says so for each channel whose values were
// not steps already (before: without a word, 5 A as 0 where the steps are
// 8 A). The odd channels keep their 16 bits.
TEST_F(Comtrade, ARecorderSaveSaysItsTwelveBitChannelsAreCutToTheirSteps) {
  WriteFile(Path("E.CFG"), "S,D,1999\r\n3,3A,0D\r\n1,IA,,,A,0.5,0,0,-32768,32767,1,1,P\r\n"
                           "2,IB,,,A,0.5,0,0,-32768,32767,1,1,P\r\n3,IC,,,A,0.5,0,0,-32768,32767,1,1,P\r\n50\r\n1\r\n"
                           "1000,6\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.000000\r\nASCII\r\n1\r\n");
  // IC holds steps of 16 only.
  WriteFile(Path("E.DAT"), "1,0,10,10,16\r\n2,1000,-10,-10,-16\r\n3,2000,24,24,32\r\n4,3000,-24,-24,-32\r\n"
                           "5,4000,32767,32767,32752\r\n6,5000,-32768,-32768,-32768\r\n");
  ASSERT_EQ(ZXsetOpen(1, "E.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "R0001.001", Dir(), ZX_FMT_BINREC), 0);
  EXPECT_EQ(ZXsetSaveNotes(),
            (std::vector<std::string>{"Channel 1 \"IA\": a recorder file holds it in steps of 16 of its raw units (8 A); "
                                      "each value written cut toward zero to its step"}));
  ASSERT_EQ(ZXsetOpen(2, "R0001.001", Dir(), ZX_FMT_BINREC, 0), 0);
  EXPECT_EQ(Values(2, 1, 1, 6), (std::vector<double>{0, 0, 8, -8, 16376, -16384}));
  EXPECT_EQ(Values(2, 2, 1, 6), Values(1, 2, 1, 6));
  EXPECT_EQ(Values(2, 3, 1, 6), Values(1, 3, 1, 6));
}

// A recorder file holds its trigger time to the hundredth of a second:
// a trigger with milliseconds between them is written cut to the
// hundredth, and the save says so (before: the recording moved by up to
// 9 ms without a word).
TEST_F(Comtrade, ARecorderSaveSaysATriggerTimeBetweenHundredths) {
  const struct {
    const char* trigger;
    int ms;  // as read back
    std::vector<std::string> notes;
  } cases[] = {
      {"10:20:30.125000", 120,
       {"the trigger time 10:20:30.125 is written as 10:20:30.12: a recorder file holds it to the hundredth of a second"}},
      {"10:20:30.120000", 120, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger);
    WriteFile(Path("T.CFG"), std::string("S,D,1999\r\n1,1A,0D\r\n1,IA,,,A,0.5,0,0,-32768,32767,1,1,P\r\n50\r\n1\r\n"
                                         "1000,2\r\n01/02/2003,") + c.trigger + "\r\n01/02/2003," + c.trigger +
                                 "\r\nASCII\r\n1\r\n");
    WriteFile(Path("T.DAT"), "1,0,16,\r\n2,1000,32\r\n");
    ASSERT_EQ(ZXsetOpen(1, "T.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetSaveAs(1, "R0001.002", Dir(), ZX_FMT_BINREC), 0);
    EXPECT_EQ(ZXsetSaveNotes(), c.notes);
    ASSERT_EQ(ZXsetOpen(2, "R0001.002", Dir(), ZX_FMT_BINREC, 0), 0);
    EXPECT_EQ(Split(FirstRecord(2)->triggerTime).ms, c.ms);
    ZXsetClose(1);
    ZXsetClose(2);
    std::filesystem::remove(Path("R0001.002"));
  }
}

// The data lines' time stamps a save writes are where its rate lines place
// the samples, also after a rate whose period is no whole number of
// microseconds (before: each earlier segment's samples counted whole
// microseconds of their period, and the first sample after 3000 samples at
// 3000 per second was stamped 999000, 1 ms early, which reading the file
// back said).
TEST_F(Comtrade, ASavesTimeStampsAreWhereItsRatesPlaceTheSamples) {
  WriteFile(Path("P.CFG"), "S,D,1999\r\n1,1A,0D\r\n1,IA,,,A,0.5,0,0,-32768,32767,1,1,P\r\n50\r\n2\r\n3000,3000\r\n"
                           "1000,3010\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.000000\r\nASCII\r\n1\r\n");
  std::string dat;
  for (int i = 0; i < 3010; ++i) {
    const long long us = i < 3000 ? i * 1000000LL / 3000 : 1000000LL + (i - 3000) * 1000LL;
    dat += std::to_string(i + 1) + "," + std::to_string(us) + "," + std::to_string(i % 100) + "\r\n";
  }
  WriteFile(Path("P.DAT"), dat);
  ASSERT_EQ(ZXsetOpen(1, "P.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(ZXsetOpenNotes(), std::vector<std::string>{});
  // Two records make the writer write (one COMTRADE recording is copied).
  ASSERT_EQ(ZXsetOpen(2, "P.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "OUT.CFG", Dir(), ZX_FMT_COMTRADE), 0);
  const std::string written = ReadFile(Path("OUT.DAT"));
  EXPECT_NE(written.find("\r\n3001,1000000,"), std::string::npos);
  EXPECT_NE(written.find("\r\n3010,1009000,"), std::string::npos);
  ASSERT_EQ(ZXsetOpen(3, "OUT.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(ZXsetOpenNotes(), std::vector<std::string>{});
}

TEST_F(Comtrade, VoltsWrittenAsKilovoltsAndBlankedUnitsKeepTheirValues) {
  // A recorder's file in volts with a small multiplier, and a current whose
  // unit is written " A": through the native format (kilovolts, amperes)
  // and back to COMTRADE.
  std::string dat;
  for (int i = 0; i < 20; ++i)
    dat += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + std::to_string((i * 3917) % 20001 - 10000) +
           "," + std::to_string((i * 211) % 3001 - 1500) + "\r\n";
  WriteFile(Path("v.cfg"),
            "S,1\r\n2,2A,0D\r\n1,U1,,,V,0.0123,0,0,-32767,32767\r\n2,I1,,, A,8.3e-7,0,0,-32767,32767\r\n50\r\n1\r\n"
            "1000,20\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.005000\r\nASCII\r\n");
  WriteFile(Path("v.dat"), dat);
  ASSERT_EQ(ZXsetOpen(1, "v.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  std::string unit;
  ZXanaGetUnit(1, 2, unit);
  EXPECT_EQ(unit, " A");  // kept as read
  ASSERT_EQ(ZXsetSaveAs(1, "n.zth", Dir(), ZX_FMT_NATIVE), 0);
  ASSERT_EQ(ZXsetOpen(2, "n.zth", Dir(), ZX_FMT_NATIVE, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(2, "back.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  ASSERT_EQ(ZXsetOpen(3, "back.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  struct Expect {
    int channel;
    const char* unit;
    double factor;  // back = factor x source
  } expects[] = {{1, "kV", 0.001}, {2, "A", 1.0}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.channel);
    ZXanaGetUnit(3, e.channel, unit);
    EXPECT_EQ(unit, e.unit);
    const auto source = Values(1, e.channel, 1, 20), back = Values(3, e.channel, 1, 20);
    ASSERT_EQ(back.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i)
      EXPECT_NEAR(back[i], e.factor * source[i], 1e-6 * std::fabs(e.factor * source[i])) << i;
  }
}

// A recording of 3 analogue and 2 digital channels (and one of 16 digital
// channels) made native and back into COMTRADE keeps its channels, names,
// multipliers and samples: the digital group of 16 that the native sample
// file holds gives back only the channels there were.
TEST_F(Comtrade, NativeAndBackKeepsChannelsAndValues) {
  for (int digital : {2, 16, 18}) {
    SCOPED_TRACE(digital);
    const int samples = 40;
    std::string cfg = "ROUND,1\r\n" + std::to_string(3 + digital) + ",3A," + std::to_string(digital) +
                      "D\r\n1,UL1,,,kV,0.01,0,0,-32768,32767\r\n2,IL1,,,A,0.01,0,0,-32768,32767\r\n"
                      "3,IL2,,,A,0.25,0,0,-32768,32767\r\n";
    for (int d = 1; d <= digital; ++d) cfg += std::to_string(d) + ",BIN" + std::to_string(d) + ",0\r\n";
    cfg += "50\r\n1\r\n1000," + std::to_string(samples) +
           "\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.010000\r\nASCII\r\n";
    std::string dat;
    for (int i = 0; i < samples; ++i) {
      dat += std::to_string(i + 1) + "," + std::to_string(i * 1000);
      for (int a = 0; a < 3; ++a) dat += "," + std::to_string(static_cast<int>(std::lround(2000 * std::sin(0.3 * i + a))));
      for (int d = 0; d < digital; ++d) dat += ((i / (d + 2)) % 2) ? ",1" : ",0";
      dat += "\r\n";
    }
    WriteFile(Path("src.cfg"), cfg);
    WriteFile(Path("src.dat"), dat);
    ASSERT_EQ(ZXsetOpen(1, "src.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetSaveAs(1, "mid.zth", Dir(), ZX_FMT_NATIVE), 0);
    ASSERT_EQ(ZXsetOpen(2, "mid.zth", Dir(), ZX_FMT_NATIVE, 0), 0);
    ASSERT_EQ(ZXsetSaveAs(2, "back.cfg", Dir(), ZX_FMT_COMTRADE), 0);
    ASSERT_EQ(ZXsetOpen(3, "back.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    const auto lines = tqv::text::SplitLines(ReadFile(Path("back.CFG")));
    ASSERT_GT(lines.size(), 5u + digital);
    EXPECT_EQ(lines[1], std::to_string(3 + digital) + ",3A," + std::to_string(digital) + "D");
    EXPECT_EQ(lines[2], "1,UL1,,,kV,0.010000,0,0,-32768,32767");
    EXPECT_EQ(lines[3], "2,IL1,,,A,0.010000,0,0,-32768,32767");
    EXPECT_EQ(lines[4], "3,IL2,,,A,0.250000,0,0,-32768,32767");
    for (int d = 1; d <= digital; ++d) EXPECT_EQ(lines[4 + d], std::to_string(d) + ",BIN" + std::to_string(d) + ",0");
    int ana = 0, dig = 0;
    ZXsetGetChannelCounts(3, ana, dig);
    EXPECT_EQ(ana, 3);
    EXPECT_EQ(dig, digital);
    for (int a = 1; a <= 3; ++a) EXPECT_EQ(Raw(3, a, false, samples), Raw(1, a, false, samples)) << a;
    for (int d = 1; d <= digital; ++d) EXPECT_EQ(Raw(3, d, true, samples), Raw(1, d, true, samples)) << d;
    ZXstoreReset();
    for (const char* f : {"mid.ZTH", "mid.ZTX", "back.CFG", "back.DAT"}) std::filesystem::remove(Path(f));
  }
}

// A digital field of an ASCII data file that is neither 0 nor 1 (2, 3, -1,
// 255) is an active channel, as the window draws it: saved native (whose
// digital channels are bits) it stays active, never taken by its lowest
// bit (which made 2 and 4 inactive, 3 and 255 active). Read back, every
// value is 1 where the source's is not 0; the source as read keeps its
// values, and the window's columns show them active. A short file (read
// line by line) and one large enough to be read in pieces side by side.
TEST_F(Comtrade, DigitalValuesOtherThanZeroOrOneStayActiveInTheNativeSave) {
  const int fields[] = {0, 1, 2, 3, -1, 255, 0, 4};
  constexpr int kFields = static_cast<int>(sizeof fields / sizeof fields[0]);
  for (int samples : {40, 200000}) {
    SCOPED_TRACE(samples);
    std::string cfg = "DIG,1\r\n3,1A,2D\r\n1,UL1,,,kV,0.01,0,0,-32768,32767\r\n1,TRIP,0\r\n2,START,0\r\n50\r\n1\r\n1000," +
                      std::to_string(samples) + "\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.010000\r\nASCII\r\n";
    std::string dat;
    for (int i = 0; i < samples; ++i)
      dat += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + std::to_string(i % 100) + "," +
             std::to_string(fields[i % kFields]) + "," + std::to_string(fields[(i + 3) % kFields]) + "\r\n";
    WriteFile(Path("dig.cfg"), cfg);
    WriteFile(Path("dig.dat"), dat);
    ASSERT_EQ(ZXsetOpen(1, "dig.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetSaveAs(1, "dig.zth", Dir(), ZX_FMT_NATIVE), 0);
    ASSERT_EQ(ZXsetOpen(2, "dig.zth", Dir(), ZX_FMT_NATIVE, 0), 0);
    for (int d = 1; d <= 2; ++d) {
      SCOPED_TRACE(d);
      std::vector<int> source(static_cast<size_t>(samples)), active(static_cast<size_t>(samples));
      for (int i = 0; i < samples; ++i) {
        source[static_cast<size_t>(i)] = fields[(i + 3 * (d - 1)) % kFields];
        active[static_cast<size_t>(i)] = source[static_cast<size_t>(i)] != 0 ? 1 : 0;
      }
      EXPECT_EQ(Raw(1, d, true, samples), source);
      EXPECT_EQ(Raw(2, d, true, samples), active);
      // The window's columns of many positions read the same states.
      std::vector<int> ends(static_cast<size_t>(samples));
      std::vector<ZXcolumn> columns(ends.size());
      for (int i = 0; i < samples; ++i) ends[static_cast<size_t>(i)] = i + 2;
      int delivered = 0;
      ASSERT_EQ(ZXdigGetColumns(1, d, 1, ends.data(), samples, delivered, columns.data()), 0);
      ASSERT_EQ(delivered, samples);
      std::vector<int> shown;
      for (const ZXcolumn& c : columns) shown.push_back(c.first);
      EXPECT_EQ(shown, active);
    }
    ZXstoreReset();
    for (const char* f : {"dig.ZTH", "dig.ZTX"}) std::filesystem::remove(Path(f));
  }
}

// The writer's lines in the form it has always had: "%f" multipliers
// (0.01 is "0.010000", never the single-precision value widened), offsets
// of 0, -32768 and 32767 as the data's range; where that form would lose or
// falsify a value, the value: a multiplier too small for six decimals in the
// shortest text that reads back the same, the range widened to data beyond
// 16 bits, a frequency that is no whole number as a real.
TEST_F(Comtrade, WriterFieldsInTheirFormUnlessThatLosesTheValue) {
  auto data = [](int wide) {
    std::string dat;
    for (int i = 0; i < 10; ++i)
      dat += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + std::to_string(i * 10) + "," +
             std::to_string(-i) + "," + std::to_string(i == 4 ? wide : i) + "\r\n";
    return dat;
  };
  const std::string cfg =
      "S,1\r\n3,3A,0D\r\n1,U1,,,kV,0.01,0,0,-32767,32767\r\n2,I1,,,A,1.5e-9,0,0,-32767,32767\r\n"
      "3,I2,,,A,0.001234567,0,0,-32767,32767\r\n16.666666\r\n1\r\n1000,10\r\n"
      "01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.005000\r\nASCII\r\n";
  WriteFile(Path("w.cfg"), cfg);
  WriteFile(Path("w.dat"), data(4));
  ASSERT_EQ(ZXsetOpen(1, "w.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  // A set of one COMTRADE recording would be copied: it is made native first.
  ASSERT_EQ(ZXsetSaveAs(1, "n.zth", Dir(), ZX_FMT_NATIVE), 0);
  ASSERT_EQ(ZXsetOpen(2, "n.zth", Dir(), ZX_FMT_NATIVE, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(2, "out.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  auto lines = tqv::text::SplitLines(ReadFile(Path("out.CFG")));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], "1,U1,,,kV,0.010000,0,0,-32768,32767");
  EXPECT_EQ(lines[3], "2,I1,,,A,1.5e-09,0,0,-32768,32767");
  EXPECT_EQ(lines[4], "3,I2,,,A,0.001234567,0,0,-32768,32767");
  EXPECT_EQ(lines[5], "16.666666");
  EXPECT_EQ(lines[6], "1");
  EXPECT_EQ(lines[7], "1000,10");
  ASSERT_EQ(ZXsetOpen(3, "out.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  for (int c = 1; c <= 3; ++c) {
    float before = 0, after = 0;
    ZXanaGetFactor(1, c, before);
    ZXanaGetFactor(3, c, after);
    EXPECT_EQ(after, before) << c;
    EXPECT_EQ(Raw(3, c, false, 10), Raw(1, c, false, 10)) << c;
  }
  ZXstoreReset();
  // Data beyond 16 bits (two COMTRADE recordings in one set, saved as one):
  // the range written covers them.
  WriteFile(Path("w.dat"), data(70000));
  WriteFile(Path("x.cfg"), cfg);
  WriteFile(Path("x.dat"), data(-40000));
  ASSERT_EQ(ZXsetOpen(1, "w.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetOpen(2, "x.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "wide.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  lines = tqv::text::SplitLines(ReadFile(Path("wide.CFG")));
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[1], "6,6A,0D");
  EXPECT_EQ(lines[3], "2,I1,,,A,1.5e-09,0,0,-32768,32767");
  EXPECT_EQ(lines[4], "3,I2,,,A,0.001234567,0,0,-32768,70000");
  EXPECT_EQ(lines[7], "6,I2,,,A,0.001234567,0,0,-40000,32767");
  ASSERT_EQ(ZXsetOpen(3, "wide.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(3, 3, false, 10), Raw(1, 3, false, 10));
  EXPECT_EQ(Raw(3, 6, false, 10), Raw(1, 6, false, 10));
}

// The trigger lies at the sample its start and trigger times place it, to
// the microsecond the date lines give: at 4000 samples a second a trigger
// 100.75 ms after the first sample is 403 samples after it. Times cut to
// the millisecond first put it 3 samples (0.75 ms) early.
TEST_F(Comtrade, TheTriggerLiesWhereItsMicrosecondsPlaceIt) {
  struct Case {
    int rate;
    const char* start;
    const char* trigger;
    int position;
  };
  const Case cases[] = {
      {4000, "10:00:00.000000", "10:00:00.100750", 404},  // 403 samples; cut to ms: 401
      {4800, "10:00:00.000000", "10:00:00.208333", 1001},  // 1000 samples of 208.33 us; cut: 999
      {4000, "10:00:00.000900", "10:00:00.101100", 402},  // 100.2 ms: 400.8 samples; cut (101 ms): 405
      {1000, "10:00:00.000000", "10:00:00.020000", 21},  // whole milliseconds: as before
      {4000, "10:00:00.000750", "10:00:00.000000", -2},  // a trigger before the first sample
  };
  for (const Case& c : cases) {
    const std::string cfg = std::string("ST,DEV,1999\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n") +
                            std::to_string(c.rate) + ",1200\r\n01/02/2005," + c.start + "\r\n01/02/2005," + c.trigger +
                            "\r\nASCII\r\n1\r\n";
    std::string dat;
    for (int i = 1; i <= 1200; ++i)
      dat += std::to_string(i) + "," + std::to_string((i - 1) * (1000000 / c.rate)) + ",5\r\n";
    WriteFile(Path("t.cfg"), cfg);
    WriteFile(Path("t.dat"), dat);
    ASSERT_EQ(ZXsetOpen(1, "t.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0) << c.trigger;
    int position = 0;
    ASSERT_EQ(ZXsetGetTriggerPos(1, position), 0);
    EXPECT_EQ(position, c.position) << c.rate << " " << c.start << " " << c.trigger;
    ZXsetClose(1);
  }
}

// A save as COMTRADE keeps the trigger time as read, to its microseconds,
// and writes the first sample's time that many samples before it, to the
// microsecond: read back, the trigger lies at the same sample and every
// sample at its place. Times cut to the millisecond moved the trigger (at
// 4000 per second a trigger 100.75 ms after the first sample, sample 404,
// came back as sample 401; at 3000 per second 33.3 ms were written as 33,
// sample 101 came back as 100).
TEST_F(Comtrade, ASaveKeepsTheTriggerToItsMicroseconds) {
  struct Case {
    int rate;
    const char* start;
    const char* trigger;
    int position;
    const char* writtenStart;  // the trigger less (position - 1) samples
  };
  const Case cases[] = {
      {4000, "10:00:00.000000", "10:00:00.100750", 404, "10:00:00.000000"},
      {4800, "10:00:00.000000", "10:00:00.208333", 1001, "10:00:00.000000"},  // 208333.3 us
      {4000, "10:00:00.000900", "10:00:00.101100", 402, "10:00:00.000850"},  // 400.8 samples: on the trigger's grid
      {3000, "10:00:00.000000", "10:00:00.033333", 101, "10:00:00.000000"},
      {4000, "10:00:00.999250", "10:00:01.000000", 4, "10:00:00.999250"},  // a second borrowed
      {1000, "10:00:00.000000", "10:00:00.020000", 21, "10:00:00.000000"},  // whole milliseconds: as before
  };
  for (const Case& c : cases) {
    const std::string cfg = std::string("ST,DEV,1999\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n") +
                            std::to_string(c.rate) + ",1200\r\n01/02/2005," + c.start + "\r\n01/02/2005," + c.trigger +
                            "\r\nASCII\r\n1\r\n";
    std::string dat;
    for (int i = 1; i <= 1200; ++i)
      dat += std::to_string(i) + "," + std::to_string((i - 1) * 1000000LL / c.rate) + "," + std::to_string(i) + "\r\n";
    WriteFile(Path("t.cfg"), cfg);
    WriteFile(Path("t.dat"), dat);
    ASSERT_EQ(ZXsetOpen(1, "t.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0) << c.trigger;
    // Two records make the writer write (one COMTRADE recording is copied).
    ASSERT_EQ(ZXsetOpen(2, "t.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    ASSERT_EQ(ZXsetSaveAs(1, "out.cfg", Dir(), ZX_FMT_COMTRADE), 0) << c.trigger;
    const auto lines = tqv::text::SplitLines(ReadFile(Path("out.CFG")));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], std::string("02/01/05,") + c.writtenStart) << c.trigger;
    EXPECT_EQ(lines[lines.size() - 2], std::string("02/01/05,") + c.trigger);
    ASSERT_EQ(ZXsetOpen(3, "out.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    int position = 0;
    ASSERT_EQ(ZXsetGetTriggerPos(3, position), 0);
    EXPECT_EQ(position, c.position) << c.rate << " " << c.start << " " << c.trigger;
    EXPECT_EQ(Raw(3, 1, false, 1200), Raw(1, 1, false, 1200)) << c.trigger;
    ZXstoreReset();
    std::filesystem::remove(Path("out.CFG"));
    std::filesystem::remove(Path("out.DAT"));
  }
}

// Merged, two recordings whose triggers have the same time have them at
// the same position, and each is padded by what its first sample lies after
// the other's, to the microseconds its times give: a first sample 750 us
// after the other's (3 samples at 4000 per second) is padded 3 positions.
// The times cut to milliseconds padded neither, and the later one's samples
// lay 3 positions early against its trigger time.
TEST_F(Comtrade, AMergePadsByTheMicrosecondsOfTheFirstSample) {
  const struct {
    const char* start;
    int triggerSample, lead;
  } cases[] = {{"10:00:00.000250", 400, 1}, {"10:00:00.000750", 398, 3}, {"10:00:00.000000", 401, 0}};
  const auto recording = [&](const std::string& name, const char* start) {
    WriteFile(Path(name + ".cfg"), std::string("ST,DEV,1999\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n"
                                               "4000,800\r\n01/02/2005,") +
                                       start + "\r\n01/02/2005,10:00:00.100000\r\nASCII\r\n1\r\n");
    std::string dat;
    for (int i = 1; i <= 800; ++i) dat += std::to_string(i) + "," + std::to_string((i - 1) * 250) + ",7\r\n";
    WriteFile(Path(name + ".dat"), dat);
  };
  recording("b", "10:00:00.000000");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    recording("a", c.start);
    ASSERT_EQ(ZXsetOpen(1, "a.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetOpen(2, "b.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    int count = 0, ids[3] = {};
    ASSERT_EQ(ZXsetGetRecords(1, count, ids), 0);
    ASSERT_EQ(count, 2);
    ZXrecord* a = nullptr;
    ZXrecord* b = nullptr;
    ASSERT_EQ(ZXrecLookup(ids[0], a), 1);
    ASSERT_EQ(ZXrecLookup(ids[1], b), 1);
    EXPECT_EQ(a->triggerSample, c.triggerSample);
    EXPECT_EQ(a->leadPad, c.lead);
    EXPECT_EQ(b->leadPad, 0);
    int atA = 0, atB = 0;
    ASSERT_EQ(ZXrecGetTriggerPos(ids[0], atA), 0);
    ASSERT_EQ(ZXrecGetTriggerPos(ids[1], atB), 0);
    EXPECT_EQ(atA, atB);
    ZXstoreReset();
  }
}

// A merged set saved as COMTRADE holds every position of the set, from the
// one its first date line names: recordings that start 750 us apart (3
// samples at 4000 per second) come back as they lay, whichever of them gives
// the rate lines (the last one's channels). The data lines followed that
// recording's own samples only: the other's first (or last) 3 samples were
// dropped, and the first line, stamped as the set's first position, held
// the later recording's first sample, so the earlier one came back 3
// samples early against its times.
TEST_F(Comtrade, AMergedSaveHoldsEveryPositionOfTheSet) {
  const auto recording = [&](const std::string& name, const char* start, int base) {
    WriteFile(Path(name + ".cfg"), std::string("ST,DEV,1999\r\n1,1A,0D\r\n1,I" + name +
                                               ",,,A,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n4000,800\r\n01/02/2005,") +
                                       start + "\r\n01/02/2005,10:00:00.100000\r\nASCII\r\n1\r\n");
    std::string dat;
    for (int i = 1; i <= 800; ++i)
      dat += std::to_string(i) + "," + std::to_string((i - 1) * 250) + "," + std::to_string(base + i) + "\r\n";
    WriteFile(Path(name + ".dat"), dat);
  };
  recording("a", "10:00:00.000000", 1000);
  recording("b", "10:00:00.000750", 5000);
  for (const bool laterLast : {true, false}) {
    SCOPED_TRACE(laterLast);
    ASSERT_EQ(ZXsetOpen(1, laterLast ? "a.cfg" : "b.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetOpen(2, laterLast ? "b.cfg" : "a.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0, position = 0;
    ASSERT_EQ(ZXsetGetCounts(1, recorded, samples, lead, trail, total), 0);
    ASSERT_EQ(total, 803);
    ASSERT_EQ(ZXsetGetTriggerPos(1, position), 0);
    ASSERT_EQ(ZXsetSaveAs(1, "m.cfg", Dir(), ZX_FMT_COMTRADE), 0);
    const auto lines = tqv::text::SplitLines(ReadFile(Path("m.CFG")));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[lines.size() - 4], "4000,803");
    EXPECT_EQ(lines[lines.size() - 3], "02/01/05,10:00:00.000000");
    ASSERT_EQ(ZXsetOpen(3, "m.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    int back = 0;
    ASSERT_EQ(ZXsetGetTriggerPos(3, back), 0);
    EXPECT_EQ(back, position);
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(Raw(3, c, false, 803), Raw(1, c, false, 803)) << c;
    ZXstoreReset();
    std::filesystem::remove(Path("m.CFG"));
    std::filesystem::remove(Path("m.DAT"));
  }
  // The recording that gives the rate lines at a slower rate (2000 per
  // second, its first sample 2 positions of 4000 in): the positions before
  // it are a rate line of the set's rate of their own, and its samples come
  // back where they lay.
  WriteFile(Path("s.cfg"), "ST,DEV,1999\r\n1,1A,0D\r\n1,IS,,,A,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n2000,400\r\n"
                           "01/02/2005,10:00:00.000500\r\n01/02/2005,10:00:00.100000\r\nASCII\r\n1\r\n");
  std::string dat;
  for (int i = 1; i <= 400; ++i) dat += std::to_string(i) + "," + std::to_string((i - 1) * 500) + "," + std::to_string(i * 2) + "\r\n";
  WriteFile(Path("s.dat"), dat);
  ASSERT_EQ(ZXsetOpen(1, "a.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetOpen(2, "s.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "m.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  const auto lines = tqv::text::SplitLines(ReadFile(Path("m.CFG")));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[lines.size() - 6], "2");
  EXPECT_EQ(lines[lines.size() - 5], "4000,2");
  EXPECT_EQ(lines[lines.size() - 4], "2000,402");
  ASSERT_EQ(ZXsetOpen(3, "m.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(3, 2, false, 801), Raw(1, 2, false, 801));
}

TEST_F(Comtrade, FirstSampleTimeBorrowsASecond) {
  zxtest::RFileLayout layout;
  layout.hundredths = 10;  // trigger 10:05:07.100
  layout.trigger = 201;
  layout.analogue = {std::vector<int>(300, -12), std::vector<int>(300, -12)};
  WriteFile(Path("R0001.001"), zxtest::BuildRFile(layout));
  ASSERT_EQ(ZXsetOpen(1, "R0001.001", Dir(), ZX_FMT_BINREC, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "b.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  auto cfg = tqv::text::SplitLines(ReadFile(Path("b.CFG")));
  ASSERT_GE(cfg.size(), 8u);
  EXPECT_EQ(cfg[cfg.size() - 3], "03/12/04,10:05:06.900000");
  EXPECT_EQ(cfg[cfg.size() - 2], "03/12/04,10:05:07.100000");
  // -12 is 0 in the even channel's 12-bit steps, -12 in the odd one's 16 bits.
  EXPECT_EQ(tqv::text::SplitLines(ReadFile(Path("b.DAT")))[0], "1,0,000000,-000012");
}

TEST_F(Comtrade, TheSetsHeaderFileGoesWithTheSave) {
  WriteRecorderSource(work_, 10);
  WriteFile(Path("C0001.042"), "recorder comment\r\n");
  ASSERT_EQ(ZXsetOpen(0, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(0, "with.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  EXPECT_EQ(ReadFile(Path("with.HDR")), "recorder comment\r\n");
  ASSERT_EQ(ZXsetOpen(1, "with.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(FirstRecord(1)->hasSecondPath, 1);
  // A header file of that name already there: the save is refused.
  ZXsetClose(1);
  EXPECT_EQ(ZXsetSaveAs(0, "with2.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  WriteFile(Path("with3.hdr"), "other");
  EXPECT_EQ(ZXsetSaveAs(0, "with3.cfg", Dir(), ZX_FMT_COMTRADE), ZX_ERR_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(Path("with3.CFG")));
}

TEST_F(Comtrade, SingleRecordingIsCopied) {
  CopyFixture("sample1991.cfg");
  CopyFixture("sample1991.dat");
  WriteFile(Path("sample1991.hdr"), "header text\r\n");
  ASSERT_EQ(ZXsetOpen(1, "sample1991.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "second.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  EXPECT_EQ(ReadFile(Path("second.CFG")), ReadFile(Path("sample1991.cfg")));
  EXPECT_EQ(ReadFile(Path("second.DAT")), ReadFile(Path("sample1991.dat")));
  EXPECT_EQ(ReadFile(Path("second.HDR")), "header text\r\n");
}

// A save over a recording hands the files it replaces to a thread of this
// process to be freed: no other process is made for them.
TEST_F(Comtrade, ASaveOverARecordingFreesWhatItReplacesWithoutAnotherProcess) {
  CopyFixture("sample1991.cfg");
  CopyFixture("sample1991.dat");
  ASSERT_EQ(ZXsetOpen(1, "sample1991.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "second.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  ZXsetConverterMode(true);  // a target that exists is overwritten
  const int handed = tqv::fs::BackgroundClosesStarted();
  ASSERT_EQ(ZXsetSaveAs(1, "second.cfg", Dir(), ZX_FMT_COMTRADE), 0);
  EXPECT_GE(tqv::fs::BackgroundClosesStarted(), handed + 2);  // the configuration and the data file
  siginfo_t child{};
  EXPECT_EQ(::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT), -1) << "a process of the save's: " << child.si_pid;
  tqv::fs::FinishBackgroundCloses();
  EXPECT_EQ(ReadFile(Path("second.DAT")), ReadFile(Path("sample1991.dat")));
}

TEST_F(Comtrade, SaveTestsEveryTargetFileAndWritesAllOrNothing) {
  WriteRecorderSource(work_);
  ASSERT_EQ(ZXsetOpen(0, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  // Only the data file of the target exists: refused, nothing written.
  WriteFile(Path("taken.DAT"), "keep");
  EXPECT_EQ(ZXsetSaveAs(0, "taken.cfg", Dir(), ZX_FMT_COMTRADE), ZX_ERR_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(Path("taken.CFG")));
  EXPECT_EQ(ReadFile(Path("taken.DAT")), "keep");
  // A data file that cannot be written: the save fails and leaves no
  // configuration file behind.
  std::filesystem::create_directory(Path("blocked.DAT"));
  ZXsetConverterMode(true);
  EXPECT_EQ(ZXsetSaveAs(0, "blocked.cfg", Dir(), ZX_FMT_COMTRADE), ZX_ERR_WRITE);
  EXPECT_FALSE(std::filesystem::exists(Path("blocked.CFG")));
  // No stray temporary files.
  for (const auto& e : std::filesystem::directory_iterator(work_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

}  // namespace
