// Every refusal of a recording says why, in the user's words: the line and
// field of the .CFG, the data line, how many samples the .DAT holds, a file
// that is no regular file; the writers their own refusals. The evaluator's
// box names the file under the text of the error its reason is a case of.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_text.h"

namespace {

using zxtest::ReadFile;
using zxtest::WriteFile;

// The text with its first `from` replaced by `to` (which must be there).
std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class Reasons : public zxtest::RecordsTest {
 protected:
  void SetUp() override {
    zxtest::RecordsTest::SetUp();
    cfg_ = ReadFile(zxtest::DataDir() / "sample1991.cfg");
    dat_ = ReadFile(zxtest::DataDir() / "sample1991.dat");
  }
  // Writes the recording and opens it as Distmill does; the code.
  int Open(const std::string& cfg, const std::string& dat) {
    std::filesystem::remove(Path("FAULT.CFG"));
    std::filesystem::remove(Path("FAULT.DAT"));
    WriteFile(Path("FAULT.CFG"), cfg);
    WriteFile(Path("FAULT.DAT"), dat);
    ZXsetConverterMode(true);
    const int rc = ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE);
    ZXsetClose(1);
    return rc;
  }
  std::string Why(int code) {
    const ZXreason* why = ZXreasonFor(code);
    return why ? why->text : "(no reason for " + std::to_string(code) + ")";
  }
  std::string cfg_, dat_;
};

TEST_F(Reasons, ABrokenComtradeRecordingSaysWhereItIsWrong) {
  const std::string dat5 = dat_.substr(0, dat_.rfind("6,6000"));
  const struct {
    const char* what;
    std::string cfg, dat;
    int code;
    std::string reason;
  } cases[] = {
      {"line 1 without a comma", With(cfg_, "SUBSTATION A,REL1", "SUBSTATION A REL1"), dat_, ZX_ERR_FORMAT,
       "line 1 of the .CFG holds no comma (station name, recording device)"},
      {"line 2 without its counts", With(cfg_, "4,3A,1D", "4,3A"), dat_, ZX_ERR_FORMAT,
       "line 2 of the .CFG does not give the channel counts (total, analogue A, digital D)"},
      // A .DAT saved under the configuration's name: its line 2 holds
      // numbers without their letters (before: "the .CFG gives 1000
      // analogue and 12 digital channels").
      {"a .DAT as the .CFG", dat_, dat_, ZX_ERR_FORMAT,
       "line 2 of the .CFG does not give the channel counts (total, analogue A, digital D)"},
      {"counts without their letters", With(cfg_, "4,3A,1D", "4,3,1"), dat_, ZX_ERR_FORMAT,
       "line 2 of the .CFG does not give the channel counts (total, analogue A, digital D)"},
      {"a count that is none", With(cfg_, "4,3A,1D", "4,xA,1D"), dat_, ZX_ERR_FORMAT,
       "line 2 of the .CFG: the analogue count \"xA\" is no whole number"},
      {"revision 2013", With(cfg_, "SUBSTATION A,REL1", "SUBSTATION A,REL1,2013"), dat_, ZX_ERR_UNSUPPORTED,
       "COMTRADE 2013 is not read"},
      {"too many channels", With(cfg_, "4,3A,1D", "451,151A,300D"), dat_, ZX_ERR_CHANNELS,
       "the .CFG gives 151 analogue and 300 digital channels, more than the 150 and 300 that are read"},
      {"a multiplier that is none", With(cfg_, "kV,0.01,", "kV,abc,"), dat_, ZX_ERR_FORMAT,
       "line 5 of the .CFG, field 6 (multiplier): \"abc\" is no number"},
      {"a short channel line", With(cfg_, "3,VOLTAGE_L1,,,kV,0.01,0,0,-32767,32767", "3,VOLTAGE_L1,,,kV"), dat_,
       ZX_ERR_VALUE, "line 5 of the .CFG (analogue channel 3) holds 5 fields, not 8"},
      {"a line frequency that is none", With(cfg_, "\r\n50\r\n", "\r\nabc\r\n"), dat_, ZX_ERR_FORMAT,
       "line 7 of the .CFG, field 1 (line frequency): \"abc\" is no number"},
      {"time stamps only", With(cfg_, "50\r\n2\r\n1000,4\r\n500,6\r\n", "50\r\n0\r\n"), dat_, ZX_ERR_UNSUPPORTED,
       "the time stamps give the time (nrates=0), which is not read"},
      {"a rate that is none", With(cfg_, "1000,4", "abc,4"), dat_, ZX_ERR_FORMAT,
       "line 9 of the .CFG, field 1 (rate): \"abc\" is no number"},
      {"a bad date", With(cfg_, "01/02/03,10:20:30.123456", "01/02/03,10:20"), dat_, ZX_ERR_VALUE,
       "line 11 of the .CFG (time of the first sample): \"01/02/03,10:20\" is no date and time"},
      {"no type line", cfg_.substr(0, cfg_.find("ASCII")), dat_, ZX_ERR_VALUE,
       "the .CFG ends before line 13 (data file type)"},
      {"a type not read", With(cfg_, "ASCII", "BINARY32"), dat_, ZX_ERR_UNSUPPORTED,
       "line 13 of the .CFG: the data file type BINARY32 is not read"},
      {"a short .DAT", cfg_, dat5, ZX_ERR_VALUE, "the .DAT holds 5 of 6 samples"},
      {"a real sample", cfg_, With(dat_, "3,2000,14,", "3,2000,0.75,"), ZX_ERR_FORMAT,
       "a sample 0.75 on data line 3 is no whole number"},
      {"a short data line", cfg_, With(dat_, "3,2000,14,-24,-12335,1", "3,2000,14"), ZX_ERR_VALUE,
       "data line 3 of the .DAT holds 1 of 4 values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.cfg, c.dat), c.code);
    EXPECT_EQ(Why(c.code), c.reason);
  }
}

// A recording whose samples are not all there is refused with why, in
// the evaluator as in Distmill, and nothing of it stays: a .DAT that is not
// there or is empty (before: a recording of zeros), a BINARY .DAT that
// holds fewer samples than the .CFG gives or ends within one (before: a
// failed conversion without a word).
TEST_F(Reasons, ARecordingWhoseSamplesAreNotThereIsRefused) {
  const std::string binary = With(cfg_, "ASCII", "BINARY");
  const struct {
    const char* what;
    std::string cfg;
    int bytes;  // of the .DAT; -1: none
    int code;
    std::string reason;
  } cases[] = {
      {"no .DAT", cfg_, -1, ZX_ERR_NOFILE, "the .DAT (FAULT.DAT) is not there: without it the recording has no samples"},
      {"an empty .DAT", cfg_, 0, ZX_ERR_VALUE, "the .DAT (FAULT.DAT) is empty, where the .CFG gives 6 samples"},
      {"no BINARY .DAT", binary, -1, ZX_ERR_NOFILE,
       "the .DAT (FAULT.DAT) is not there: without it the recording has no samples"},
      {"an empty BINARY .DAT", binary, 0, ZX_ERR_VALUE,
       "the .DAT (FAULT.DAT) is empty, where the .CFG gives 6 samples"},
      {"a BINARY .DAT of 5 samples", binary, 80, ZX_ERR_VALUE,
       "the BINARY .DAT holds 5 of the 6 samples the .CFG gives (80 of 96 bytes, 16 a sample)"},
      {"a BINARY .DAT that ends within a sample", binary, 90, ZX_ERR_VALUE,
       "the BINARY .DAT holds 90 bytes: 5 samples of 16 bytes and 10 bytes of a sample cut short (the .CFG gives 6 "
       "samples, 96 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("FAULT.DAT"));
    WriteFile(Path("FAULT.CFG"), c.cfg);
    if (c.bytes >= 0) WriteFile(Path("FAULT.DAT"), std::string(static_cast<size_t>(c.bytes), '\x01'));
    for (const bool converter : {false, true}) {
      ZXsetConverterMode(converter);
      const int rc = converter ? ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE)
                               : ZXsetOpen(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE, 0);
      EXPECT_EQ(rc, c.code) << (converter ? "Distmill" : "the evaluator");
      EXPECT_EQ(Why(c.code), c.reason) << (converter ? "Distmill" : "the evaluator");
      ZXset* set = nullptr;
      EXPECT_EQ(ZXsetLookup(1, set), 0);
      ZXsetClose(1);
    }
  }
}

// A recording the evaluator opens without samples (its first line holds
// no comma, a format error it shows and goes past) is saved by no writer
// that would make its samples up; the copy of its own files is no such
// writer. Nothing is written for a refused save.
TEST_F(Reasons, NoWriterMakesUpSamplesARecordingDoesNotHold) {
  WriteFile(Path("FAULT.CFG"), With(cfg_, "SUBSTATION A,REL1", "SUBSTATION A REL1"));
  WriteFile(Path("FAULT.DAT"), dat_);
  ASSERT_EQ(ZXsetOpen(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  const std::string reason = "analogue channel 1 (IA) holds 0 of the 6 samples of its recording; the rest would be made up";
  for (const auto& [name, format] : {std::pair<const char*, int>{"NAT.ZTH", ZX_FMT_NATIVE}, {"R0001.001", ZX_FMT_BINREC}}) {
    SCOPED_TRACE(name);
    const int rc = ZXsetSaveAs(1, name, Dir(), format);
    EXPECT_EQ(rc, ZX_ERR_VALUE);
    EXPECT_EQ(Why(rc), reason);
    EXPECT_EQ(tqv::testing::FileNames(work_), (std::set<std::string>{"FAULT.CFG", "FAULT.DAT"}));
  }
  EXPECT_EQ(ZXsetSaveAs(1, "COPY.CFG", Dir(), ZX_FMT_COMTRADE), 0);
  EXPECT_EQ(ReadFile(Path("COPY.DAT")), dat_);
}

// A file of the recording that is no regular file, or a configuration
// larger than one can be, is refused at once with why; a missing one said
// so.
TEST_F(Reasons, AFileOfTheRecordingThatIsNoFileIsRefusedAtOnce) {
  const struct {
    const char* file;
    std::string reason;
  } pipes[] = {{"FAULT.CFG", "the .CFG is a pipe, not a file"},
               {"FAULT.DAT", "the .DAT is a pipe, not a file"},
               {"FAULT.HDR", "the .HDR is a pipe, not a file"}};
  ZXsetConverterMode(true);
  for (const auto& p : pipes) {
    SCOPED_TRACE(p.file);
    WriteFile(Path("FAULT.CFG"), cfg_);
    WriteFile(Path("FAULT.DAT"), dat_);
    std::filesystem::remove(Path(p.file));
    ASSERT_EQ(::mkfifo(Path(p.file).c_str(), 0600), 0);
    EXPECT_EQ(ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE), ZX_ERR_NOFILE);
    EXPECT_EQ(Why(ZX_ERR_NOFILE), p.reason);
    std::filesystem::remove(Path(p.file));
  }
  // The sparse gigabyte costs nothing: refused before a byte is read.
  WriteFile(Path("FAULT.CFG"), cfg_);
  ASSERT_EQ(::truncate(Path("FAULT.CFG").c_str(), off_t{1} << 30), 0);
  EXPECT_EQ(ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE), ZX_ERR_NOFILE);
  EXPECT_EQ(Why(ZX_ERR_NOFILE), "the .CFG holds 1073741824 bytes, more than such a file can (4194304)");
  std::filesystem::remove(Path("FAULT.CFG"));
  EXPECT_EQ(ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE), ZX_ERR_NOFILE);
  EXPECT_EQ(Why(ZX_ERR_NOFILE), "the .CFG was not found");
}

// A native recording cut short or with a block it does not know.
TEST_F(Reasons, ABrokenNativeRecordingSaysWhereItIsWrong) {
  ASSERT_EQ(Open(cfg_, dat_), 0);
  ZXsetConverterMode(true);
  ASSERT_EQ(ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "NAT.ZTH", Dir(), ZX_FMT_NATIVE), 0);
  ZXsetClose(1);
  const std::string ztx = ReadFile(Path("NAT.ZTX"));
  ASSERT_GT(ztx.size(), 8u);
  WriteFile(Path("NAT.ZTX"), ztx.substr(0, 3));
  EXPECT_EQ(ZXsetOpenFile(1, "NAT.ZTH", Dir(), ZX_FMT_NATIVE), ZX_ERR_FORMAT);
  EXPECT_EQ(Why(ZX_ERR_FORMAT), "the .ZTX ends at byte 3, within the samples of analogue channel 1 (IA)");
  std::string unknown = ztx;
  unknown[0] = 7;  // type code 7
  WriteFile(Path("NAT.ZTX"), unknown);
  EXPECT_EQ(ZXsetOpenFile(1, "NAT.ZTH", Dir(), ZX_FMT_NATIVE), ZX_ERR_FORMAT);
  EXPECT_EQ(Why(ZX_ERR_FORMAT), "the .ZTX has a block of the unknown type 7 at byte 0");
}

// A value beyond 16 bits cannot go into a recorder file: the writer says
// which channel and sample, not a file error of the system.
TEST_F(Reasons, AWriterSaysWhyItRefuses) {
  ASSERT_EQ(Open(cfg_, With(dat_, "2,1000,12,-22,", "2,1000,12,70000,")), 0);
  ZXsetConverterMode(true);
  ASSERT_EQ(ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE), 0);
  const int rc = ZXsetSaveAs(1, "R0001.001", Dir(), ZX_FMT_BINREC);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(Why(rc), "channel 2 (IB) holds 70000 at sample 2, beyond the 16 bits of a recorder file");
  EXPECT_FALSE(std::filesystem::exists(Path("R0001.001")));
  EXPECT_EQ(ZXreasonText(ZX_ERR_RATES), "the sample rates are not multiples of each other");
}

// The evaluator's box of a broken file: the text of the error its reason
// is a case of, then the file and why. A failure without a reason (a set
// in use) keeps its own text alone.
TEST_F(Reasons, TheEvaluatorsBoxNamesTheFileAndWhy) {
  ZXshownBoxes().clear();
  ASSERT_EQ(Open(cfg_, dat_.substr(0, dat_.rfind("6,6000"))), ZX_ERR_VALUE);
  ZXmsgErrorIn(ZX_ERR_VALUE, "C:\\REC\\FAULT.CFG");
  ASSERT_EQ(Open(cfg_, dat_), 0);
  ZXsetConverterMode(false);
  ASSERT_EQ(ZXsetOpen(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
  const int inUse = ZXsetOpen(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE, 0);
  ZXmsgErrorIn(inUse, "C:\\REC\\FAULT.CFG");
  const auto& boxes = ZXshownBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "StErrMsg");
  EXPECT_EQ(boxes[0].text, "StErrText7\nC:\\REC\\FAULT.CFG: the .DAT holds 5 of 6 samples");
  EXPECT_EQ(boxes[1].text, "StErrText" + std::to_string(inUse));
}

// A line frequency given as an empty line reads as "%f" leaves it: 0, the
// recording converts, and the native writer takes 50 Hz as for none. Only
// a missing line is a format error.
TEST_F(Reasons, AnEmptyLineFrequencyReadsAsNone) {
  const std::string empty = With(cfg_, "\r\n50\r\n", "\r\n\r\n");
  ASSERT_EQ(Open(empty, dat_), 0);
  ZXsetConverterMode(true);
  ASSERT_EQ(ZXsetOpenFile(1, "FAULT.CFG", Dir(), ZX_FMT_COMTRADE), 0);
  ZXrecord* rec = zxtest::FirstRecord(1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->hasFrequency, 1);
  EXPECT_EQ(rec->nominalFrequency, 0.0f);
  ASSERT_EQ(ZXsetSaveAs(1, "NAT.ZTH", Dir(), ZX_FMT_NATIVE), 0);
  ZXsetClose(1);
  EXPECT_EQ(ReadFile(Path("NAT.ZTH")).find("LFreq="), std::string::npos);
  ASSERT_EQ(ZXsetOpenFile(1, "NAT.ZTH", Dir(), ZX_FMT_NATIVE), 0);
  EXPECT_EQ(zxtest::FirstRecord(1)->nominalFrequency, 50.0f);
  ZXsetClose(1);

  // A file that ends there: the missing dates that follow fail it (1), for
  // the first fault's reason.
  const std::string none = cfg_.substr(0, cfg_.find("50\r\n"));
  EXPECT_EQ(Open(none, dat_), ZX_ERR_VALUE);
  EXPECT_EQ(Why(ZX_ERR_VALUE), "the .CFG ends before line 7 (line frequency)");
}

}  // namespace
