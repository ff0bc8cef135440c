// The configuration check, the BINARY to ASCII conversion and the type line
// rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bundlex/comtrade_ascii.h"
#include "bundlex/tests/fixtures.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fsys = std::filesystem;
using namespace bundlex;
using bundlex_testing::Le;

namespace {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// Each test gets a fresh machine whose root holds a rec directory; cfg_ and dat_ name Dist.cfg and
// Dist.dat there, and the tests overwrite them before each call to the code under test.
class ComtradeAscii : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    dir_ = machine_.root() / "rec";
    fsys::create_directories(dir_);
    cfg_ = (dir_ / "Dist.cfg").string();
    dat_ = (dir_ / "Dist.dat").string();
  }
  // A configuration of a analogue and d digital channels and two samples
  // (or as many as given).
  void Cfg(const std::string& counts, int a, int d, const std::string& type = "BINARY", int samples = 2) {
    // The counts line is passed in as written, so a test can make it disagree with a and d. After
    // the channel lines come the line frequency 50, one rate of 1000 whose last sample is samples,
    // two timestamps, the file type and a multiplier of 1.
    std::string c = "ST,DEV,1999\r\n" + counts + "\r\n";
    // Multiplier 1 and offset 0 with range -1 to 1 mean a converted analogue value is the raw
    // stored integer.
    for (int i = 1; i <= a; ++i) c += std::to_string(i) + ",A" + std::to_string(i) + ",,,V,1,0,0,-1,1\r\n";
    for (int i = 1; i <= d; ++i) c += std::to_string(i) + ",D" + std::to_string(i) + ",,,0\r\n";
    c += "50\r\n1\r\n1000," + std::to_string(samples) +
         "\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.500000\r\n" + type + "\r\n1\r\n";
    WriteFile(cfg_, c);
  }
  fsys::path dir_;
  std::string cfg_, dat_;
};

TEST_F(ComtradeAscii, TheCheckFindsTheTypeAndRefusesMalformedFiles) {
  std::string type = "stale";
  // A configuration that does not exist is not an error: the status is OK and the type is cleared
  // from "stale" to empty.
  EXPECT_EQ(ReadCfgFile((dir_ / "none.cfg").string(), type), "OK");
  EXPECT_EQ(type, "");
  Cfg("6,4A,2D", 4, 2, "binary");
  EXPECT_EQ(ReadCfgFile(cfg_, type), "OK");
  // The type comes back with its case kept, not normalised.
  EXPECT_EQ(type, "binary");
  Cfg("6,4A,2D", 4, 2, "ASCII");
  EXPECT_EQ(ReadCfgFile(cfg_, type), "OK");
  EXPECT_EQ(type, "ASCII");

  struct Case {
    const char* text;
    const char* status;
  } cases[] = {
      {"ST\r\n0,0A,0D\r\n50\r\n1\r\n1000,2\r\n01/02/2003,10:20:30.0\r\n01/02/2003,10:20:30.5\r\nASCII\r\n",
       "Function 26: "},
      {"ST,D\r\nX,0A,0D\r\n50\r\n1\r\n1000,2\r\n01/02/2003,10:20:30.0\r\n01/02/2003,10:20:30.5\r\nASCII\r\n",
       "Function 26: "},
      {"ST,D\r\n0 0A 0D\r\n", "Error when reading Comtrade file"},
      {"ST,D\r\n0,0A,0D\r\n50\r\n1\r\n1000 2\r\n01/02/2003,10:20:30.0\r\n01/02/2003,10:20:30.5\r\nASCII\r\n",
       "Error when reading Comtrade file"},
      {"ST,D\r\n0,0A,0D\r\n50\r\n1\r\n1000,2\r\n01/02/2003,10:20:30.0\r\n01/02/2003,10:20:30\r\nASCII\r\n",
       "Error when reading Comtrade file"},
      {"ST,D\r\n0,0A,0D\r\n50\r\n1\r\n1000,2\r\n", "Error when reading Comtrade file"},
      {"ST,D\r\n0,0A,0D\r\n50\r\n1\r\n1000,2\r\n01/02/2003,10:20:30.0\r\n01/02/2003,10:20:30.5\r\nASCII\r\n", "OK"},
  };
  // Only the status prefix is compared, so detail after it may vary. The cases fail in turn on a
  // station line with no comma, a non-numeric total, counts without commas, a rate line without a
  // comma, an end time with no fraction, and a file ending after the rate line; the last is
  // complete.
  for (const Case& c : cases) {
    WriteFile(cfg_, c.text);
    EXPECT_EQ(ReadCfgFile(cfg_, type).rfind(c.status, 0), 0u) << c.text;
  }
}

TEST_F(ComtradeAscii, ChannelCountsMustAddUp) {
  struct Case {
    const char* line;
    int a, d;
    const char* status;
  } cases[] = {
      {"6,4A,2D", 4, 2, "OK"},
      {"6, 4A, 2D ", 4, 2, "OK"},
      {"7,4A,2D", 0, 0, "Invalid File Type"},
      {"6,4A", 0, 0, "Invalid File Type"},
      {"6,xA,2D", 0, 0, "Function 424: "},
  };
  // Spaces around the fields are tolerated, and the total must equal analogue plus digital. Any
  // refusal sets both counts to 0, replacing the -1 they start with.
  for (const Case& c : cases) {
    WriteFile(cfg_, std::string("ST,DEV\r\n") + c.line + "\r\n");
    int a = -1, d = -1;
    EXPECT_EQ(ReadChannelCounts(cfg_, a, d).rfind(c.status, 0), 0u) << c.line;
    EXPECT_EQ(a, c.a) << c.line;
    EXPECT_EQ(d, c.d) << c.line;
  }
}

TEST_F(ComtradeAscii, BinaryRecordsBecomeAsciiLines) {
  WriteFile(cfg_, bundlex_testing::BinaryCfg());
  WriteFile(dat_, bundlex_testing::BinaryDat());
  // The data file is converted in place, and the ASCIIFile.dat used on the way is gone afterwards.
  EXPECT_EQ(ConvertDatToAscii(dat_, cfg_), "OK");
  EXPECT_EQ(ReadFile(dat_), bundlex_testing::AsciiDat());
  EXPECT_FALSE(fsys::exists(dir_ / "ASCIIFile.dat"));
}

// A record is a 4-byte sample number, a 4-byte timestamp, 2 bytes per analogue channel and one
// 2-byte word per 16 digital channels, rounded up. With 24 channels, 0x0100 sets channel 9, and
// 0x0081 sets channels 17 and 24.
TEST_F(ComtradeAscii, DigitalWordsFollowTheChannelCount) {
  // 16 channels: one word; 24: two words, the second's first byte used.
  struct Case {
    int digital;
    std::vector<std::uint16_t> words;
    const char* line;
  } cases[] = {
      {16, {0x8001}, "9,-5,-2,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1\r\n"},
      {24, {0x0100, 0x0081}, "9,-5,-2,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,1\r\n"},
      {3, {0x0005}, "9,-5,-2,1,0,1\r\n"},
      {0, {}, "9,-5,-2\r\n"},
  };
  for (const Case& c : cases) {
    Cfg(std::to_string(1 + c.digital) + ",1A," + std::to_string(c.digital) + "D", 1, c.digital, "BINARY", 1);
    std::string d;
    Le(d, 9, 4);
    // The timestamp and the analogue word 0xFFFE are read as signed, giving -5 and -2 in the line.
    Le(d, static_cast<std::uint32_t>(-5), 4);
    Le(d, 0xFFFE, 2);
    for (auto w : c.words) Le(d, w, 2);
    WriteFile(dat_, d);
    EXPECT_EQ(ConvertDatToAscii(dat_, cfg_), "OK") << c.digital;
    EXPECT_EQ(ReadFile(dat_), c.line) << c.digital;
  }
}

TEST_F(ComtradeAscii, AFailedConversionLeavesTheDataFileAsItWas) {
  Cfg("7,4A,2D", 4, 2);
  const std::string binary = bundlex_testing::BinaryDat();
  WriteFile(dat_, binary);
  // The total of 7 does not match 4 plus 2, so nothing is converted and the binary bytes stay.
  EXPECT_EQ(ConvertDatToAscii(dat_, cfg_), "Invalid File Type");
  EXPECT_EQ(ReadFile(dat_), binary);

  // A record cut short at the end.
  Cfg("3,1A,2D", 1, 2);
  // With one analogue and two digital channels a record is 4+4+2+2 = 12 bytes, so 15 bytes are one
  // full sample plus 3 left over, against the 24 bytes that 2 samples need.
  std::string d;
  Le(d, 1, 4);
  Le(d, 0, 4);
  Le(d, 1, 2);
  Le(d, 1, 2);
  d += "xyz";
  WriteFile(dat_, d);
  EXPECT_EQ(ConvertDatToAscii(dat_, cfg_), "Error when reading Comtrade file\r\n" + dat_ +
                                               ": it holds 15 bytes: 1 sample of 12 bytes and 3 bytes of a sample cut "
                                               "short (its configuration gives 2 samples, 24 bytes)");
  EXPECT_EQ(ReadFile(dat_), d);
  EXPECT_FALSE(fsys::exists(dir_ / "ASCIIFile.dat"));

  // A bare configuration name with no directory part is refused with this status.
  EXPECT_EQ(ConvertDatToAscii(dat_, "Dist.cfg"), "Identifier not found: \\");
}

// The samples a configuration declares are the last sample number of its
// last rate line (the one line after a rate count of 0): a data file that
// holds fewer records would be read past its end, and stays as it was. The
// status's second line says what it holds and should.
TEST_F(ComtradeAscii, ADataFileShorterThanItsConfigurationIsInputPastItsEnd) {
  // With one analogue and no digital channel a record is 10 bytes, so a shortfall is reported in
  // both samples and bytes.
  std::string record;
  Le(record, 1, 4);
  Le(record, 0, 4);
  Le(record, 0xFFFE, 2);
  const std::string past = "Function 422: Input past end of file\r\n" + dat_ + ": it holds ";
  const struct {
    const char* rates;
    int records;
    std::string status;
  } cases[] = {
      {"1\r\n1000,2", 2, "OK"},
      {"1\r\n1000,2", 3, "OK"},
      {"1\r\n1000,2", 1, past + "1 of the 2 samples its configuration gives (10 of 20 bytes, 10 a sample)"},
      {"2\r\n1000,1\r\n500,3", 2, past + "2 of the 3 samples its configuration gives (20 of 30 bytes, 10 a sample)"},
      {"2\r\n1000,1\r\n500,3", 3, "OK"},
      {"0\r\n0,2", 1, past + "1 of the 2 samples its configuration gives (10 of 20 bytes, 10 a sample)"},
      {"1\r\n1000,2000", 0, past + "0 of the 2000 samples its configuration gives (0 of 20000 bytes, 10 a sample)"},
      {"1\r\n1000,none", 1, "OK"},  // a count that is not given checks nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rates) + ", " + std::to_string(c.records) + " records");
    WriteFile(cfg_, std::string("ST,DEV,1999\r\n1,1A,0D\r\n1,A1,,,V,1,0,0,-1,1\r\n50\r\n") + c.rates +
                        "\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.500000\r\nBINARY\r\n1\r\n");
    std::string data;
    for (int i = 0; i < c.records; ++i) data += record;
    WriteFile(dat_, data);
    EXPECT_EQ(ConvertDatToAscii(dat_, cfg_), c.status);
    // The data file is compared only on failure, where it must be unchanged; extra records beyond
    // the declared count still convert.
    if (c.status != "OK") {
      EXPECT_EQ(ReadFile(dat_), data);
    }
  }
}

TEST_F(ComtradeAscii, AnEmptyDataFileOfManyChannelsBecomesAnEmptyFile) {
  // Line 2 alone sizes nothing: a million channels over no records.
  WriteFile(cfg_, "ST,DEV,1999\r\n1000000,999990A,10D\r\n");
  WriteFile(dat_, "");
  EXPECT_EQ(ConvertDatToAscii(dat_, cfg_), "OK");
  EXPECT_EQ(ReadFile(dat_), "");
  EXPECT_FALSE(fsys::exists(dir_ / "ASCIIFile.dat"));
}

TEST_F(ComtradeAscii, OnlyTheTypeLineIsRewritten) {
  std::string cfg = bundlex_testing::BinaryCfg();
  // The inserted empty line must survive the rewrite byte for byte.
  cfg.insert(cfg.find("50\r\n"), "\r\n");  // an empty line stays
  WriteFile(cfg_, cfg);
  EXPECT_EQ(RewriteCfgAscii(cfg_), "OK");
  std::string expected = cfg;
  // The last BINARY is the type line. The check below shows that the fixture also has a digital
  // channel named BINARY, which must stay.
  expected.replace(expected.rfind("BINARY"), 6, "ASCII");
  EXPECT_EQ(ReadFile(cfg_), expected);
  EXPECT_NE(expected.find("5,BINARY,,,0\r\n"), std::string::npos);

  // The type line in lower case is found and rewritten too.
  WriteFile(cfg_, "ST,D\r\n0,0A,0D\r\nbinary\r\n1\r\n");
  EXPECT_EQ(RewriteCfgAscii(cfg_), "OK");
  EXPECT_EQ(ReadFile(cfg_), "ST,D\r\n0,0A,0D\r\nASCII\r\n1\r\n");
  EXPECT_EQ(RewriteCfgAscii((dir_ / "none.cfg").string()), "Path/File not found: " + (dir_ / "none.cfg").string());
  // Only Dist.cfg remains: the rewrite leaves no side file, and the call on a missing file creates
  // none.
  EXPECT_EQ(std::distance(fsys::directory_iterator(dir_), fsys::directory_iterator()), 1);
}

}  // namespace
