// Distmill's job file, time-stamp files, header template and byte swap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "distmill/distmill.h"
#include "distmill/tests/stamp_file.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/scoped_environment.h"

namespace {

using distmill_testing::Stamp;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class UtcTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tz_ = std::make_unique<tqv::testing::ScopedEnvironment>("TZ", "UTC");
    tzset();
  }
  void TearDown() override {
    tz_.reset();
    tzset();
  }
  std::unique_ptr<tqv::testing::ScopedEnvironment> tz_;
};

TEST(DistmillJob, KeysAnywhereValuesInCapitals) {
  DistmillJob job = DistmillParseJob(
      "[Job]\r\nInput_File =  \trec.zth\r\n; INPUT_PATH=C:\\old\nINPUT_PATH=c:\\data\\in\nINPUT_TYPE=1\n"
      "OUTPUT_FILE\nOUTPUT_PATH= c:\\out\nOUTPUT_TYPE=2 ; comtrade\n");
  EXPECT_EQ(job.inputFile, "REC.ZTH");
  EXPECT_EQ(job.inputPath, "C:\\DATA\\IN");  // a key given twice takes its last value
  EXPECT_EQ(job.inputType, 1);
  EXPECT_EQ(job.outputFile, "");
  EXPECT_EQ(job.outputPath, "C:\\OUT");
  EXPECT_EQ(job.outputType, 2);
  DistmillJob empty = DistmillParseJob("");
  EXPECT_EQ(empty.inputType, empty.outputType);
}

TEST_F(UtcTest, TimeStampNames) {
  DistmillStamp s;
  ASSERT_EQ(DistmillStampFromBytes(Stamp(), "REC042", s), 0);
  EXPECT_EQ(s.headerName, "040312_100507250_042.zth");
  EXPECT_EQ(s.timeText, "12-03-04,10:05:07.250");
  EXPECT_EQ(s.totalText, "1500");
  EXPECT_EQ(s.numberText, "42");
  EXPECT_EQ(DistmillStampFromBytes(Stamp().substr(0, 27), "REC042", s), 1);
  EXPECT_EQ(DistmillStampName((machine_.root() / "none.dat").string(), "none", s), 1);
}

TEST_F(UtcTest, HeaderTemplateAndByteSwap) {
  auto dir = machine_.root();
  WriteFile(dir / "dist000.zth", "[Header]\r\nTime=01-01-00,00:00:00.000\r\nRecording=1\r\nStation=X\nRecording=2");
  DistmillStamp s;
  ASSERT_EQ(DistmillStampFromBytes(Stamp(), "REC042", s), 0);
  ASSERT_EQ(DistmillRewriteHeader((dir / "dist000.zth").string(), s, (dir / "new.zth").string()), 0);
  EXPECT_EQ(ReadFile(dir / "new.zth"),
            "[Header]\r\nTime=12-03-04,10:05:07.250!   This disturbance is collected by KRT 740 1.2-00\r\n"
            "Recording=42!        Disturbance number, numbering in DOLV/PEKA\r\nStation=X\n"
            "Recording=42!        Disturbance number, numbering in DOLV/PEKA");
  EXPECT_EQ(DistmillRewriteHeader((dir / "missing.zth").string(), s, (dir / "x.zth").string()), 1);

  WriteFile(dir / "s.bin", std::string("\x01\x02\x03\x04\x05", 5));
  ASSERT_EQ(DistmillSwapBytes((dir / "s.bin").string(), (dir / "t.bin").string()), 0);
  EXPECT_EQ(ReadFile(dir / "t.bin"), std::string("\x02\x01\x04\x03", 4));
  EXPECT_TRUE(std::filesystem::exists(dir / "s.bin"));
  EXPECT_EQ(DistmillSwapBytes((dir / "none.bin").string(), (dir / "t2.bin").string()), 1);
}

TEST_F(UtcTest, LogEntries) {
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(machine_.root());
  DistmillLog("first");
  DistmillLog("second");
  std::string log = ReadFile(machine_.root() / "KLF_ERR.LOG");
  std::filesystem::current_path(previous);
  // "\n<Www Mmm dd hh:mm:ss yyyy>\n <message>" per entry, no line end at the end.
  ASSERT_EQ(log.front(), '\n');
  EXPECT_EQ(log.substr(log.size() - 8), "\n second");
  EXPECT_NE(log.find("\n first\n"), std::string::npos);
  EXPECT_EQ(log.find('\n', 1), 25u);
  // The time as the C library writes it ("Fri Mar 12 10:05:07 2004").
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32], year[8];
  std::strftime(date, sizeof date, "%a %b %e ", &local);
  std::strftime(year, sizeof year, " %Y", &local);
  EXPECT_EQ(log.substr(1, 11), date) << log;
  EXPECT_EQ(log.substr(20, 5), year) << log;
}

}  // namespace
