// The configuration parser on its own: revision flags, counts, dates,
// rates, refused revisions and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_data_line.h"
#include "zentrix/records/comtrade_number.h"
#include "zentrix/records/comtrade_reader.h"

namespace {

// A valid 1991 configuration with the given first lines replaced.
std::string Config(const std::string& line1 = "STATION,1", const std::string& line2 = "2,1A,1D",
                   const std::string& rates = "1\n1000,10\n", const std::string& dates =
                       "01/02/03,10:20:30.123456\n01/02/03,10:20:30.200000\n",
                   const std::string& type = "ASCII\n") {
  return line1 + "\n" + line2 + "\n1,IA,,,A,0.5,0,0,-32767,32767\n1,TRIP,0\n50\n" + rates + dates + type;
}

TEST(ComtradeConfig, RevisionFlagFromLineOne) {
  struct Case {
    const char* line;
    int revision;
  } cases[] = {
      {"STATION,1", 1},     {"STATION,1,1999", 2}, {"STATION,1,", 2},
      {"STATION,,1999", 2}, {"STATION,1,1991", 2}, {",1", 1},
      // Revision years that recorders write besides 1991 and 1999: read as
      // the 1999 form (only 2013 is refused, below).
      {"STATION,1,2000", 2}, {"STATION,1,2001", 2}, {"STATION,1,0", 2}, {"STATION,1, 1998 ", 2},
  };
  for (const auto& c : cases) {
    ZXcomConfig cfg;
    ASSERT_EQ(ZXcomParseConfig(Config(c.line), cfg), 0) << c.line;
    EXPECT_EQ(cfg.revision, c.revision) << c.line;
    EXPECT_EQ(ZXcomRevision(), c.revision) << c.line;
  }
}

TEST(ComtradeConfig, DateFieldsFollowTheRevision) {
  ZXcomConfig cfg;
  ASSERT_EQ(ZXcomParseConfig(Config("STATION,1"), cfg), 0);
  EXPECT_EQ(cfg.start.month, 1);
  EXPECT_EQ(cfg.start.day, 2);
  EXPECT_EQ(cfg.start.year, 3);
  EXPECT_EQ(cfg.start.hour, 10);
  EXPECT_EQ(cfg.start.minute, 20);
  EXPECT_EQ(cfg.start.second, 30);
  EXPECT_EQ(cfg.start.ms, 123);
  EXPECT_EQ(cfg.trigger.ms, 200);
  ASSERT_EQ(ZXcomParseConfig(Config("STATION,1,1999"), cfg), 0);
  EXPECT_EQ(cfg.start.month, 2);
  EXPECT_EQ(cfg.start.day, 1);
  // Without a fraction the milliseconds are 0.
  ASSERT_EQ(ZXcomParseConfig(Config("S,1", "2,1A,1D", "1\n1000,10\n", "01/02/03,10:20:30\n01/02/03,10:20:31\n"), cfg), 0);
  EXPECT_EQ(cfg.start.ms, 0);
  EXPECT_EQ(cfg.trigger.second, 31);
}

TEST(ComtradeConfig, ChannelCountsAndLimits) {
  ZXcomConfig cfg;
  ASSERT_EQ(ZXcomParseConfig(Config("S,1", "5,1A,1D"), cfg), 0);
  EXPECT_EQ(cfg.anaCount, 1);
  EXPECT_EQ(cfg.digCount, 1);
  EXPECT_EQ(ZXcomParseConfig(Config("S,1", "451,151A,300D"), cfg), ZX_ERR_CHANNELS);
  EXPECT_EQ(ZXcomParseConfig(Config("S,1", "451,150A,301D"), cfg), ZX_ERR_CHANNELS);
  EXPECT_EQ(ZXcomParseConfig(Config("S,1", "9,99999999999999999999A,1D"), cfg), ZX_ERR_CHANNELS);
  EXPECT_EQ(ZXcomParseConfig(Config("S,1", "0,-1A,1D"), cfg), ZX_ERR_FORMAT);
}

TEST(ComtradeConfig, RateSegments) {
  ZXcomConfig cfg;
  ASSERT_EQ(ZXcomParseConfig(Config("S,1", "2,1A,1D", "2\n1000,500\n500,700\n"), cfg), 0);
  ASSERT_EQ(cfg.segments.size(), 2u);
  EXPECT_EQ(cfg.segments[0].rate, 1000);
  EXPECT_EQ(cfg.segments[0].count, 500);
  EXPECT_EQ(cfg.segments[1].rate, 500);
  EXPECT_EQ(cfg.segments[1].count, 200);
  // A rate written with a zero fraction is the whole number.
  ASSERT_EQ(ZXcomParseConfig(Config("S,1,1999", "2,1A,1D", "1\n1200.000000,40\n"), cfg), 0);
  EXPECT_EQ(cfg.segments[0].rate, 1200);
}

TEST(ComtradeConfig, NamesAndUnitsKeepEightCharacters) {
  ZXcomConfig cfg;
  std::string text = "S,1\n1,1A,0D\n1,VOLTAGE_L1,,,kilovolts,0.25,-3.5,0\n50\n1\n1000,1\n"
                     "01/02/03,10:20:30.0\n01/02/03,10:20:30.0\nASCII\n";
  ASSERT_EQ(ZXcomParseConfig(text, cfg), 0);
  ASSERT_EQ(cfg.analogue.size(), 1u);
  EXPECT_EQ(cfg.analogue[0].name, "VOLTAGE_");
  EXPECT_EQ(cfg.analogue[0].unit, "kilovolt");
  EXPECT_FLOAT_EQ(cfg.analogue[0].scale, 0.25f);
  EXPECT_DOUBLE_EQ(cfg.analogue[0].dcOffset, -3.5);
}

// Eight bytes of a name, never part of a UTF-8 character ("IL1 Str\xC3"
// would make the written configuration unreadable to a reader of UTF-8);
// a Windows-1252 name keeps its eighth byte.
TEST(ComtradeConfig, NamesAreCutWhereACharacterEnds) {
  struct Case {
    const char* name;
    const char* kept;
  };
  for (const Case& c : {Case{"IL1 Str\xC3\xB6mung", "IL1 Str"}, Case{"IL1 Str\xF6mung", "IL1 Str\xF6"},
                        Case{"I\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "I\xE2\x82\xAC\xE2\x82\xAC"}}) {
    ZXcomConfig cfg;
    const std::string text = std::string("S,1\n1,1A,0D\n1,") + c.name + ",,,kV,0.25,0,0\n50\n1\n1000,1\n"
                             "01/02/03,10:20:30.0\n01/02/03,10:20:30.0\nASCII\n";
    ASSERT_EQ(ZXcomParseConfig(text, cfg), 0) << c.name;
    ASSERT_EQ(cfg.analogue.size(), 1u);
    EXPECT_EQ(cfg.analogue[0].name, c.kept) << c.name;
  }
}

// The type line names BINARY as Bundlex, which converts such data for the
// reader, takes it: in any letter case, blanks around it aside; a longer
// word is no BINARY (before: any line holding the word was, so "BINARY "
// went to a Bundlex that took it for no type and converted nothing).
TEST(ComtradeConfig, TheTypeLineIsBinaryAsBundlexTakesIt) {
  struct Case {
    const char* type;
    bool binary;
  } cases[] = {
      {"BINARY\n", true},  {"binary\n", true},  {"BINARY \n", true},   {" Binary\t\n", true},
      {"BINARY\r\r\n", true}, {"ASCII\n", false}, {"ascii \n", false},  {"XBINARY\n", false},
      {"BINARY FILE\n", false}, {"NOT BINARY\n", false},
  };
  for (const auto& c : cases) {
    ZXcomConfig cfg;
    ASSERT_EQ(ZXcomParseConfig(Config("S,1", "2,1A,1D", "1\n1000,10\n",
                                      "01/02/03,10:20:30.0\n01/02/03,10:20:30.0\n", c.type),
                               cfg),
              0)
        << c.type;
    EXPECT_EQ(cfg.binary, c.binary) << c.type;
  }
}

TEST(ComtradeConfig, FormatErrorsAreNotFatal) {
  ZXcomConfig cfg;
  // Line 1 without a comma, line 2 without its commas: read on, flagged.
  ASSERT_EQ(ZXcomParseConfig("STATION\n2\n50\n1\n1000,10\n01/02/03,10:20:30.0\n01/02/03,10:20:30.0\nASCII\n", cfg), 0);
  EXPECT_TRUE(cfg.formatError);
  EXPECT_FALSE(cfg.hasStation);
  // A bad rate line: dates and type are still read.
  ASSERT_EQ(ZXcomParseConfig(Config("S,1", "2,1A,1D", "1\nnonsense\n"), cfg), 0);
  EXPECT_TRUE(cfg.formatError);
  EXPECT_EQ(cfg.start.hour, 10);
}

TEST(ComtradeConfig, RefusedAndBrokenFiles) {
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {Config("S,1,2013"), ZX_ERR_UNSUPPORTED},
      {Config("S,1,1999", "2,1A,1D", "1\n1000,10\n", "01/02/2003,10:20:30.0\n01/02/2003,10:20:30.0\n", "BINARY32\n"),
       ZX_ERR_UNSUPPORTED},
      {Config("S,1,1999", "2,1A,1D", "1\n1000,10\n", "01/02/2003,10:20:30.0\n01/02/2003,10:20:30.0\n", "float32\n"),
       ZX_ERR_UNSUPPORTED},
      {Config("S,1,1999", "2,1A,1D", "0\n0,10\n"), ZX_ERR_UNSUPPORTED},
      {Config("S,1,1999", "2,1A,1D", "1\n1666.667,10\n"), ZX_ERR_UNSUPPORTED},
      {Config("S,1", "2,1A,1D", "1\n0,10\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "2\n1000,10\n1000,5\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "1\n1000,-10\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "1\n70000,10\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "31\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "-1\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "1\n1000,99999999999999\n"), ZX_ERR_FORMAT},
      {Config("S,1", "2,1A,1D", "1\n1000,10\n", "13/02/03,10:20:30.0\n01/02/03,10:20:30.0\n"), 1},
      {Config("S,1", "2,1A,1D", "1\n1000,10\n", "01/02/03,24:20:30.0\n01/02/03,10:20:30.0\n"), 1},
      {Config("S,1", "2,1A,1D", "1\n1000,10\n", "01/02/03,10:20:30.1234567\n01/02/03,10:20:30.0\n"), 1},
      {Config("S,1", "2,1A,1D", "1\n1000,10\n", "01/02/03\n01/02/03,10:20:30.0\n"), 1},
      {Config("S,1", "2,1A,1D", "1\n1000,10\n", "01/02/03,10:20:30.0\n01/02/03,10:20:30.0\n", ""), 1},
      {"S,1\n2,1A,1D\n1,IA,,,A,0.5\n", 1},
      {"S,1\n2,1A,1D\n1,IA,,,A,0.5,0,0\n1,TRIP\n", 1},
      {"", 1},
  };
  for (const auto& c : cases) {
    ZXcomConfig cfg;
    EXPECT_EQ(ZXcomParseConfig(c.text, cfg), c.code) << c.text;
  }
}

// A field that must be a number and holds none is a format error of the
// file (7), never a 0 read on without a word; numbers keep the meaning of
// the "%d" and "%f" readings: blanks around them, a sign, a fraction and an
// exponent where a real is read.
TEST(ComtradeConfig, FieldsThatMustBeNumbersAndAreNot) {
  const std::string rates = "1\n1000,10\n";
  const std::string dates = "01/02/03,10:20:30.123456\n01/02/03,10:20:30.200000\n";
  // The analogue line's multiplier and offset, the frequency line, the
  // rate count and a rate line replaced.
  auto make = [&](const std::string& a, const std::string& b, const std::string& frequency,
                  const std::string& rateLines) {
    return "STATION,1\n2,1A,1D\n1,IA,,,A," + a + "," + b + ",0,-32767,32767\n1,TRIP,0\n" + frequency + "\n" +
           rateLines + dates + "ASCII\n";
  };
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {make("abc", "0", "50", rates), ZX_ERR_FORMAT},
      {make("", "0", "50", rates), ZX_ERR_FORMAT},
      {make("-", "0", "50", rates), ZX_ERR_FORMAT},
      {make("0.5x", "0", "50", rates), ZX_ERR_FORMAT},
      {make("0.5 5", "0", "50", rates), ZX_ERR_FORMAT},
      {make("inf", "0", "50", rates), ZX_ERR_FORMAT},
      {make("0.5", "abc", "50", rates), ZX_ERR_FORMAT},
      {make("0.5", "", "50", rates), ZX_ERR_FORMAT},
      {make("0.5", "0", "abc", rates), ZX_ERR_FORMAT},
      {make("0.5", "0", "50 Hz", rates), ZX_ERR_FORMAT},
      {make("0.5", "0", "50", "one\n1000,10\n"), ZX_ERR_FORMAT},
      {make("0.5", "0", "50", "1\nabc,10\n"), ZX_ERR_FORMAT},
      {make("0.5", "0", "50", "1\n1000,abc\n"), ZX_ERR_FORMAT},
      {make("0.5", "0", "50", "1\n1000,10x\n"), ZX_ERR_FORMAT},
      {"STATION,1\n2,xA,1D\n1,IA,,,A,0.5,0,0\n1,TRIP,0\n50\n" + rates + dates + "ASCII\n", ZX_ERR_FORMAT},
      {"STATION,1\n2,1A,D\n1,IA,,,A,0.5,0,0\n1,TRIP,0\n50\n" + rates + dates + "ASCII\n", ZX_ERR_FORMAT},
      // What the "%d" and "%f" readings take.
      {make(" 0.5", " -1.25 ", " 50 ", " 1 \n 1000 , 10 \n"), 0},
      {make("+5e-1", "-125E-2", "5e1", rates), 0},
      {make(".5", "0.", "50.0", "1\n1000.000000,10\n"), 0},
  };
  for (const auto& c : cases) {
    ZXcomConfig cfg;
    EXPECT_EQ(ZXcomParseConfig(c.text, cfg), c.code) << c.text;
    if (c.code != 0) continue;
    ASSERT_EQ(cfg.analogue.size(), 1u) << c.text;
    EXPECT_EQ(cfg.analogue[0].scale, 0.5f) << c.text;
    EXPECT_EQ(cfg.analogue[0].dcOffset, c.text.find("-1.25") != std::string::npos ||
                                                c.text.find("-125E-2") != std::string::npos
                                            ? -1.25
                                            : 0.0)
        << c.text;
    EXPECT_EQ(cfg.frequency, 50.0f) << c.text;
    ASSERT_EQ(cfg.segments.size(), 1u) << c.text;
    EXPECT_EQ(cfg.segments[0].rate, 1000) << c.text;
    EXPECT_EQ(cfg.segments[0].count, 10) << c.text;
  }
  // An empty line frequency is left as "%f" leaves it (0), as any writer
  // takes a recording without one; only a missing line is a format error.
  ZXcomConfig empty;
  EXPECT_EQ(ZXcomParseConfig(make("0.5", "0", "", rates), empty), 0);
  EXPECT_FALSE(empty.formatError);
  EXPECT_TRUE(empty.hasFrequency);
  EXPECT_EQ(empty.frequency, 0.0f);
}

// The reader keeps a multiplier in single precision: one beyond what that
// holds (1e39 would be infinite, 1e-46 zero: a channel of zeros) is
// refused with why, where before it was read so without a word. A
// multiplier of 0 is the file's own and is read; the smallest and largest
// single-precision magnitudes are read.
TEST(ComtradeConfig, AMultiplierBeyondWhatItIsKeptInIsRefused) {
  auto make = [](const std::string& a) {
    return "STATION,1\n1,1A,0D\n1,IA,,,A," + a + ",0,0,-32767,32767\n50\n1\n1000,10\n"
           "01/02/03,10:20:30.123456\n01/02/03,10:20:30.200000\nASCII\n";
  };
  const struct {
    const char* a;
    int code;
    const char* why;
  } cases[] = {
      {"1e39", ZX_ERR_FORMAT,
       "line 3 of the .CFG, field 6 (multiplier): \"1e39\" is beyond what a multiplier is kept in (single precision)"},
      {"-1e39", ZX_ERR_FORMAT,
       "line 3 of the .CFG, field 6 (multiplier): \"-1e39\" is beyond what a multiplier is kept in (single precision)"},
      {"1e-46", ZX_ERR_FORMAT,
       "line 3 of the .CFG, field 6 (multiplier): \"1e-46\" is beyond what a multiplier is kept in (single precision)"},
      {"0", 0, ""},
      {"3.4e38", 0, ""},
      {"1.2e-38", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    ZXcomConfig cfg;
    EXPECT_EQ(ZXcomParseConfig(make(c.a), cfg), c.code);
    if (c.code == 0) continue;
    const ZXreason* why = ZXreasonFor(c.code);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->text, c.why);
  }
}

// A UTF-8 byte-order mark that an editor put before the first line is no
// part of the station name.
TEST(ComtradeConfig, AByteOrderMarkIsNoPartOfTheStationName) {
  ZXcomConfig cfg;
  ASSERT_EQ(ZXcomParseConfig("\xEF\xBB\xBF" + Config("STATION,1"), cfg), 0);
  EXPECT_EQ(cfg.station, "STATION");
  EXPECT_EQ(cfg.revision, 1);
}

// The one number reader of the fields: what "%d" and "%f" read, a whole
// field only.
TEST(ComtradeNumbers, WholeAndRealFields) {
  struct Case {
    const char* field;
    bool whole, real;
    double value;
  } cases[] = {
      {"12", true, true, 12},        {" -12 ", true, true, -12},   {"+7\t", true, true, 7},
      {"0012", true, true, 12},      {"1.5", false, true, 1.5},    {".5", false, true, 0.5},
      {"5.", false, true, 5},        {"-1.25e-3", false, true, -1.25e-3}, {"2E+2", false, true, 200},
      {"1e", false, false, 0},       {"", false, false, 0},        {" ", false, false, 0},
      {"-", false, false, 0},        {"+", false, false, 0},       {".", false, false, 0},
      {"abc", false, false, 0},      {"12x", false, false, 0},     {"1 2", false, false, 0},
      {"inf", false, false, 0},      {"nan", false, false, 0},     {"0x10", false, false, 0},
      {"1e999", false, false, 0},    {"1,5", false, false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t w = 0;
    double r = 0;
    EXPECT_EQ(ZXcomWholeField(c.field, w), c.whole) << c.field;
    if (c.whole) {
      EXPECT_EQ(static_cast<double>(w), c.value) << c.field;
    }
    EXPECT_EQ(ZXcomRealField(c.field, r), c.real) << c.field;
    if (c.real) {
      EXPECT_EQ(r, c.value) << c.field;
    }
  }
  // A scan stops after the number, as "%d" does.
  size_t pos = 0;
  std::int64_t n = 0;
  ASSERT_TRUE(ZXcomScanWhole(" 3A,", pos, n));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(pos, 2u);
}

TEST(ComtradeConfig, LongLinesContinueAsFurtherLines) {
  std::string text = std::string(3500, 'x') + "\nnext";
  ZXcomLines lines(text);
  std::string_view line;
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line.size(), 2999u);
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line.size(), 501u);
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(lines.Next(line));
}

TEST(ComtradeData, DataLines) {
  std::int32_t v[4] = {};
  ASSERT_TRUE(ZXcomParseDataLine("1,0,10,-20,,1", 4, v));
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], -20);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 1);
  EXPECT_FALSE(ZXcomParseDataLine("1,0,10,-20", 4, v));
  EXPECT_FALSE(ZXcomParseDataLine("1", 1, v));
  ASSERT_TRUE(ZXcomParseDataLine("1, 0, 99999999999, -99999999999", 2, v));
  EXPECT_EQ(v[0], INT32_MAX);
  EXPECT_EQ(v[1], INT32_MIN);
  // Values beyond the channels are ignored.
  ASSERT_TRUE(ZXcomParseDataLine("1,0,5,6,7", 1, v));
  EXPECT_EQ(v[0], 5);
}

// A sample value that is not a number fails its line as such (the file has
// a format error), apart from a line that is short; an empty field is 0 and
// blanks and a sign stay as the "%d" reading takes them.
TEST(ComtradeData, SampleValuesThatAreNotNumbers) {
  struct Case {
    const char* line;
    bool read;
    ZXcomLineFault fault;
    std::int32_t first;
  } cases[] = {
      {"1,0,abc,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,-,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,+,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,0abc,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,12.75,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,12e3,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,1 2,1", false, ZXcomLineFault::notNumber, 0},
      {"1,0,5,x", false, ZXcomLineFault::notNumber, 0},
      {"1,0,5", false, ZXcomLineFault::shortLine, 0},
      {"1,0,,1", true, ZXcomLineFault::none, 0},
      {"1,0, \t,1", true, ZXcomLineFault::none, 0},
      {"1,0, +12 ,1", true, ZXcomLineFault::none, 12},
      {"1,0,\t-0012\t,1", true, ZXcomLineFault::none, -12},
      // Fields beyond the channels are not read.
      {"1,0,5,1,abc", true, ZXcomLineFault::none, 5},
  };
  for (const auto& c : cases) {
    std::int32_t v[2] = {7, 7};
    ZXcomLineFault fault = ZXcomLineFault::none;
    EXPECT_EQ(ZXcomParseDataLine(c.line, 2, v, &fault), c.read) << c.line;
    EXPECT_EQ(fault, c.fault) << c.line;
    if (c.read) {
      EXPECT_EQ(v[0], c.first) << c.line;
    }
    // The one-pass reading tells the same.
    ZXcomLines lines{std::string_view(c.line)};
    fault = ZXcomLineFault::none;
    EXPECT_EQ(ZXcomNextDataLine(lines, 2, v, &fault), c.read) << c.line;
    EXPECT_EQ(fault, c.fault) << c.line;
  }
}

// Reading data lines in one pass gives what splitting into lines and then
// parsing them gives, line by line, for usual and unusual texts alike.
TEST(ComtradeData, OnePassReadingIsLinesThenFields) {
  const std::string longLine = "1,0," + std::string(2990, '1') + ",2\n3,0,4,5\n";
  const char* texts[] = {
      "1,0,10,-20,,1\r\n2,1,+3,4,5,0\n3,2,6,7,8,1",  // usual, the last line without its end
      "1,0,10,-20,5,1\r\r\n2,1,3,4,5,0\r",            // two carriage returns; one at the text's end
      "1,0, 10,\t-20,5,1 \n2,1,3 ,4,5,0\n",           // blanks around numbers
      "1,0,123456789,1234567890,5,1\n2,1,-999999999,-9999999999,1,1\n",  // nine and ten digits
      "1,0,10,-20,5\n2,1,3,4,5,0\n",                   // a short line
      "1,0,10,-20,5,1,7,8\n\n2,1,3,4,5,0\n",           // values beyond the channels, an empty line
      "1,0,1x,2,3,4\n1\n,\n1,2\n",                     // a letter in a number; lines without values
      "1,0,-,+,,\n",                                   // signs and empty fields
  };
  for (const std::string text : texts)
    for (int count : {0, 1, 4})
      {
        ZXcomLines fast(text), plain(text);
        for (int n = 0; n < 12; ++n) {
          std::int32_t a[4] = {7, 7, 7, 7}, b[4] = {7, 7, 7, 7};
          std::string_view line;
          const bool want = plain.Next(line) && ZXcomParseDataLine(line, count, b);
          EXPECT_EQ(ZXcomNextDataLine(fast, count, a), want) << text << " line " << n;
          EXPECT_EQ(fast.position(), plain.position()) << text << " line " << n;
          if (!want) continue;
          for (int k = 0; k < count; ++k) {
            EXPECT_EQ(a[k], b[k]) << text << " line " << n << " value " << k;
          }
        }
      }
  // A line longer than a line may be is read in pieces.
  ZXcomLines fast(longLine), plain(longLine);
  for (int n = 0; n < 4; ++n) {
    std::int32_t a[2] = {}, b[2] = {};
    std::string_view line;
    const bool want = plain.Next(line) && ZXcomParseDataLine(line, 2, b);
    EXPECT_EQ(ZXcomNextDataLine(fast, 2, a), want) << n;
    EXPECT_EQ(fast.position(), plain.position()) << n;
    if (want) { EXPECT_EQ(std::vector<std::int32_t>(a, a + 2), std::vector<std::int32_t>(b, b + 2)) << n; }
  }
}

// A sink whose first `plain` values are read as plain numbers (as a tile
// takes its analogue channels); notes a plain value given beyond them.
struct PlainFirstSink {
  int plain = 0;
  std::int32_t* values = nullptr;
  bool plainBeyond = false;
  int Plain() const { return plain; }
  void PutPlain(int k, std::int32_t v) {
    plainBeyond |= k >= plain;
    values[k] = v;
  }
  void Put(int k, std::int32_t v) { values[k] = v; }
  void PutFourBits(int k, std::uint64_t w) { zx_com_fields::PutFourBits(w, values + k); }
};

// Data lines made of a table of field forms, each line at the text's end
// and before another line: the word-at-a-time reading (runs of one-digit
// fields, the text's last byte a line feed or not), also with any number
// of leading values read as plain numbers, gives what splitting into lines
// and parsing them gives, values, results and positions alike.
TEST(ComtradeData, FieldFormsReadAsTheLineSplitterSays) {
  const char* forms[] = {
      "0", "1", "2", "9", "00", "01", "10", "-0", "-1", "+1", " 1", "1 ", "\t0", "", "-", "+", "x", "1x", "/",
      ":", "\xff", "\xfa" "1", "32767", "-32768", "00000007", "12345678", "-12345678", "123456789", "-999999999",
      "1234567890", "99999999999", "-99999999999", "0000000000012"};
  const char* ends[] = {"\n", "\r\n", "\r\r\n", "\r", ""};
  const char* afters[] = {"", "2,1,0,1,0,1\n", "2,1,5"};
  std::mt19937 rng(2024);
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 6000; ++round) {
    const int count = 1 + static_cast<int>(pick(9));
    // Mostly one-digit fields of 0 and 1 (runs of four of them are read at
    // once), with any other form here and there.
    const int fields = count + static_cast<int>(pick(5)) - 2;
    std::string line = pick(8) == 0 ? "1" : "17,4250";
    for (int k = 0; k < fields; ++k) {
      const size_t form = pick(4) != 0 ? pick(2) : pick(std::size(forms));
      line += std::string(",") + forms[form];
    }
    const std::string text = line + ends[pick(std::size(ends))] + afters[pick(std::size(afters))];
    ZXcomLines fast(text), plain(text), leading(text);
    std::int32_t c[10];
    PlainFirstSink sink{round % (count + 2), c};
    for (int n = 0; n < 3; ++n) {
      std::int32_t a[10], b[10], general[10];
      std::fill(a, a + 10, 7);
      std::fill(b, b + 10, 7);
      std::fill(c, c + 10, 7);
      std::string_view got;
      const bool want = plain.Next(got) && ZXcomParseDataLine(got, count, b);
      ASSERT_EQ(ZXcomNextDataLine(fast, count, a), want) << text << " count " << count << " line " << n;
      ASSERT_EQ(fast.position(), plain.position()) << text << " count " << count << " line " << n;
      ASSERT_EQ(zx_com_lines::NextDataLine(leading, count, sink, general), want)
          << text << " count " << count << " plain " << sink.plain << " line " << n;
      ASSERT_EQ(leading.position(), plain.position()) << text << " count " << count << " line " << n;
      ASSERT_FALSE(sink.plainBeyond) << text << " count " << count << " plain " << sink.plain;
      if (want) {
        ASSERT_EQ(std::vector<std::int32_t>(a, a + count), std::vector<std::int32_t>(b, b + count))
            << text << " count " << count << " line " << n;
        ASSERT_EQ(std::vector<std::int32_t>(c, c + count), std::vector<std::int32_t>(b, b + count))
            << text << " count " << count << " plain " << sink.plain << " line " << n;
      }
    }
  }
}

// Mutations of a valid configuration never crash, hang or give values the
// record store could not take.
TEST(ComtradeConfig, MutatedConfigurationsAreHandled) {
  const std::string seed = Config("STATION,1,1999", "4,2A,2D", "2\n1000,10\n500,20\n") ;
  std::mt19937 rng(12345);
  const char alphabet[] = "0123456789,-./:ABDX \n\r";
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int runs = 0;
  while (std::chrono::steady_clock::now() < stop) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1 + rng() % 5); break;
        case 2: text.insert(at, 1 + rng() % 12, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 3: text.resize(at); break;
      }
    }
    ZXcomConfig cfg;
    const int rc = ZXcomParseConfig(text, cfg);
    if (rc == 0) {
      EXPECT_LE(cfg.anaCount, ZX_COM_MAX_ANALOGUE);
      EXPECT_LE(cfg.digCount, ZX_COM_MAX_DIGITAL);
      EXPECT_LE(cfg.segments.size(), static_cast<size_t>(ZX_MAX_SEGMENTS));
      for (const auto& s : cfg.segments) {
        EXPECT_GT(s.rate, 0);
        EXPECT_GE(s.count, 0);
      }
      EXPECT_EQ(cfg.analogue.size(), static_cast<size_t>(cfg.anaCount));
    }
    std::int32_t values[8];
    ZXcomParseDataLine(text, 8, values);
    // The mutated text read as data lines: one pass gives the same as two.
    for (int count : {1, 3}) {
      ZXcomLines fast(text), plain(text);
      for (;;) {
        std::int32_t a[3] = {}, b[3] = {};
        std::string_view line;
        const bool more = plain.position() < text.size();
        const bool want = plain.Next(line) && ZXcomParseDataLine(line, count, b);
        ASSERT_EQ(ZXcomNextDataLine(fast, count, a), want) << text;
        ASSERT_EQ(fast.position(), plain.position()) << text;
        if (want) { ASSERT_EQ(std::vector<std::int32_t>(a, a + count), std::vector<std::int32_t>(b, b + count)) << text; }
        if (!more) break;
      }
    }
    ++runs;
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
