// The conversion of a DOLV S-record dump into a binary recorder file: the
// header, runs of at most 255 samples, the offset of the values, the status
// bytes' bit order, parameter faults and dumps without an end record.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/dolv/dolv.h"
#include "movan/dolv/tests/dolv_fixture.h"
#include "movan/logs/catalog.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/unit/unit.h"
#include "platform/testing/test_files.h"

namespace {

using movan::testing::DolvDump;
using movan::testing::MovanMachine;
using movan::testing::ReadText;
using movan::testing::WriteText;

unsigned Byte(const std::string& s, size_t at) { return static_cast<unsigned char>(s.at(at)); }
unsigned U16(const std::string& s, size_t at) { return Byte(s, at) | (Byte(s, at + 1) << 8); }
unsigned U24(const std::string& s, size_t at) { return U16(s, at) | (Byte(s, at + 2) << 16); }

class Dolv : public ::testing::Test {
 protected:
  MVDolvParameters Parameters() const {
    MVDolvParameters p;
    MVDolv_DefaultParameters(p);
    p.recorderId = 7;
    p.number = 12;
    p.interval = 0.5;
    p.configuration = 0;
    p.date = "040305";
    p.time = "10:20:30.45";
    p.output = "R040305.012";
    return p;
  }
  MovanMachine machine_;
};

TEST_F(Dolv, DumpOf300RecordsGivesTheBinaryFile) {
  WriteText(machine_.unit() / "DIST.DAT", DolvDump(300));
  ASSERT_EQ(MVDolv_Convert(Parameters()), 1);
  const std::string f = ReadText(machine_.unit() / "R040305.012");
  EXPECT_FALSE(std::filesystem::exists(machine_.unit() / "DIST.DAT"));
  EXPECT_EQ(tqv::testing::FileNames(machine_.unit()), (std::set<std::string>{"R040305.012"}));

  EXPECT_EQ(Byte(f, 0), 7u);
  EXPECT_EQ(U16(f, 1), 12u);
  EXPECT_EQ(Byte(f, 3), 4u);       // 0.5 ms: 2000 samples per second
  EXPECT_EQ(U24(f, 4), 0u);
  EXPECT_EQ(U24(f, 7), 299u);      // the last sample's number
  EXPECT_EQ(U24(f, 10), 149u);     // half the recording: (300 - 1) / 2
  EXPECT_EQ(Byte(f, 13), 2u);
  EXPECT_EQ(Byte(f, 14), 10u);
  EXPECT_EQ(U24(f, 16), 4u);
  EXPECT_EQ(Byte(f, 19), 8u);      // configuration 0
  const unsigned stamp[7] = {45, 30, 20, 10, 5, 3, 4};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Byte(f, 20 + i), stamp[i]) << i;
  EXPECT_EQ(Byte(f, 30), 1u);

  size_t at = 32;
  for (int c = 0; c < 12; ++c) {
    const bool analogue = c < 10;
    EXPECT_EQ(Byte(f, at), analogue ? 1u : 0u) << c;
    EXPECT_EQ(Byte(f, at + 1), static_cast<unsigned>(analogue ? c : c - 10)) << c;
    EXPECT_EQ(Byte(f, at + 2), analogue ? 0u : 1u) << c;
    at += 3;
    const size_t width = analogue ? 2 : 1;
    for (unsigned run : {255u, 45u}) {
      ASSERT_EQ(Byte(f, at), run) << c;
      EXPECT_EQ(U16(f, at + 1), 0u);
      if (run == 255u) {
        // The first sample: value 0 stored as 0x8000; status 0x01 as 0x80.
        if (analogue) { EXPECT_EQ(U16(f, at + 3), 0x8000u) << c; }
        if (c == 11) { EXPECT_EQ(Byte(f, at + 3), 0x80u); }
        if (c == 10) { EXPECT_EQ(Byte(f, at + 3 + 6), 0x60u); }  // record 6: 0x06 reversed
        if (c == 3) { EXPECT_EQ(U16(f, at + 3 + 2 * 5), ((5 * 16 + 3 * 256) + 0x8000u) & 0xFFFF); }
      }
      at += 3 + run * width;
    }
    EXPECT_EQ(Byte(f, at), 0u) << c;
    ++at;
  }
  EXPECT_EQ(Byte(f, at), 0xFFu);
  EXPECT_EQ(Byte(f, at + 1), 0u);
  EXPECT_EQ(Byte(f, at + 2), 0x80u);
  EXPECT_EQ(f.size(), at + 3);

  MVDolvHeader* h = MVDolv_ReadBinaryHeader("R040305.012");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->number, 12);
  EXPECT_EQ(h->year, 4);
  EXPECT_EQ(h->month, 3);
  EXPECT_EQ(h->day, 5);
  EXPECT_EQ(h->hour, 10);
  EXPECT_EQ(h->millisecond, 450);
  MVDolv_FreeBinaryHeader(h);
  WriteText(machine_.unit() / "RSHORT.001", std::string(31, '\0'));
  EXPECT_EQ(MVDolv_ReadBinaryHeader("RSHORT.001"), nullptr);
}

TEST_F(Dolv, IntervalGivesTheRateCodeTheEvaluatorReads) {
  const struct {
    double interval;
    int code;
  } cases[] = {{0.125, 6}, {0.25, 5}, {0.5, 4}, {1, 3}, {2, 2}, {4, 1}, {8, 0}, {16, -1}, {3, -1}};
  for (const auto& c : cases) EXPECT_EQ(MVDolv_RateCode(c.interval), c.code) << c.interval;
}

TEST_F(Dolv, FaultsLeaveNoOutputAndKeepTheDump) {
  const struct {
    void (*spoil)(MVDolvParameters&);
    int message;
  } cases[] = {
      {[](MVDolvParameters& p) { p.recorderId = 256; }, 312},
      {[](MVDolvParameters& p) { p.number = 0; }, 313},
      {[](MVDolvParameters& p) { p.number = 1000; }, 313},
      {[](MVDolvParameters& p) { p.interval = 16; }, 314},
      {[](MVDolvParameters& p) { p.bytesPerSample = 1; }, 315},
      {[](MVDolvParameters& p) { p.groups = 9; }, 316},
  };
  const std::string dump = DolvDump(10);
  for (const auto& c : cases) {
    WriteText(machine_.unit() / "DIST.DAT", dump);
    MVDolvParameters p = Parameters();
    c.spoil(p);
    EXPECT_EQ(MVDolv_Convert(p), 0) << c.message;
    EXPECT_EQ(machine_.EventTexts().back(), *MVMsg_Text(c.message));
    EXPECT_EQ(tqv::testing::FileNames(machine_.unit()), (std::set<std::string>{"DIST.DAT"})) << c.message;
  }
  // No end record; a short data record.
  for (const std::string& bad : std::vector<std::string>{DolvDump(10, false), DolvDump(3, false) + "S1190004\r\nS9030000FC\r\n", "S1190001\r\nS9030000FC\r\n"}) {
    WriteText(machine_.unit() / "DIST.DAT", bad);
    EXPECT_EQ(MVDolv_Convert(Parameters()), 0);
    EXPECT_EQ(tqv::testing::FileNames(machine_.unit()), (std::set<std::string>{"DIST.DAT"}));
  }
  // A name without "." is tried with ".dat"; an output without "." gets ".111".
  std::filesystem::remove(machine_.unit() / "DIST.DAT");
  WriteText(machine_.unit() / "DUMP.dat", DolvDump(2));
  MVDolvParameters p = Parameters();
  p.input = "DUMP";
  p.output = "R040305";
  ASSERT_EQ(MVDolv_Convert(p), 1);
  EXPECT_EQ(tqv::testing::FileNames(machine_.unit()), (std::set<std::string>{"R040305.111"}));
}

TEST_F(Dolv, RecordingIsNamedWithTheNextDolvNumber) {
  WriteText(machine_.unit() / "DIST.DAT", DolvDump(5));
  MVDolvUpload upload;
  upload.listed = {{"R040305.004", "11:00:00.000"}};
  upload.number = 3;
  upload.interval = 1;
  upload.date = "040305";
  upload.time = "10:20:30.450";
  ASSERT_EQ(MVDolv_ConvertRecording(upload), 1);
  EXPECT_TRUE(std::filesystem::exists(machine_.unit() / "R040305.005"));
  // The same time stamp as a listed recording takes its number.
  EXPECT_EQ(MVDolv_NextNumber(upload.listed, "R040305", "11:00:00.00"), 4);
  EXPECT_EQ(MVDolv_NextNumber(upload.listed, "R990101", "11:00:00.00"), 1);
}

TEST_F(Dolv, NextNumberFollowsTheListedRecordingsOfTheDay) {
  const std::vector<MVDolvListed> listed = {
      {"R040305.002", "09:00:00.100"}, {"R040305.007", "10:00:00.200"},
      {"R040306.009", "10:00:00.200"}, {"no name", "12:00:00.000"}};
  const struct {
    const char* prefix;
    const char* time;
    int number;
  } cases[] = {
      {"R040305", "12:00:00.00", 8},   // one above the day's highest
      {"R040305", "09:00:00.10", 2},   // the same stamp to the hundredth: its number
      {"R040305", "09:00:00.109", 2},  // the thousandth does not count
      {"R040306", "10:00:00.20", 9},   // another day: its own recordings only
      {"R040307", "10:00:00.20", 1},   // a day without recordings
  };
  for (const auto& c : cases) EXPECT_EQ(MVDolv_NextNumber(listed, c.prefix, c.time), c.number) << c.prefix << c.time;
  EXPECT_EQ(MVDolv_NextNumber({}, "R040305", "09:00:00.10"), 1);
}

}  // namespace
