// Binary recorder recordings: header checks, encodings, plot.txt naming
// (also through Pomra), round trips and the rates the format can say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/textfile.h"
#include "zentrix/records/binrec.h"
#include "zentrix/records/tests/binrec_builder.h"
#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_time.h"

namespace {

using zxtest::FirstRecord;
using zxtest::Raw;
using zxtest::ReadFile;
using zxtest::RFileLayout;
using zxtest::WriteFile;

// Four samples per channel, the trigger at sample 2 and one digital group; the other head fields
// keep RFileLayout's defaults (station 7, recording 42, rate code 3).
RFileLayout Small() {
  RFileLayout s;
  // Channels 1 and 3 use the 12-bit encoding, so their values are multiples of 16; channels 2 and
  // 4 reach the 16-bit ends -32768 and 32767.
  s.analogue = {{16, -32, 48, 4096}, {1, -2, 3, -32768}, {0, 160, -160, 32752}, {7, 8, 9, 32767}};
  // One byte per sample gives eight digital channels: over 0x01, 0x80, 0xFF, 0x00, bit 0 reads
  // 1,0,1,0 and bit 7 reads 0,1,1,0.
  s.digitalGroups = {{0x01, 0x80, 0xFF, 0x00}};
  s.trigger = 2;
  return s;
}

class BinRec : public zxtest::RecordsTest {
 protected:
  void TearDown() override {
    // NamesFromPlotTxtAndPomra sets Pomra; removing it keeps that test's shared plot.txt from
    // naming channels in later tests.
    unsetenv("Pomra");
    zxtest::RecordsTest::TearDown();
  }
};

TEST(BinRecRates, RateBytes) {
  struct Case {
    int code, rate;
  } cases[] = {{0, 125}, {3, 1000}, {4, 2000}, {7, 16000}, {0xC5, 5760}, {0x23, 100}, {0x83, 1200}, {0x20, 13}};
  for (const auto& c : cases) {
    // Each code must give its rate, and the code chosen for a rate must give that same rate back,
    // even where it is not the code in the table.
    EXPECT_EQ(ZXbinRateOfCode(c.code), c.rate) << c.code;
    EXPECT_EQ(ZXbinRateOfCode(ZXbinCodeOfRate(c.rate)), c.rate) << c.rate;
  }
  EXPECT_EQ(ZXbinCodeOfRate(2000), 4);
  // Rates with no code give -1: 1100 per second, and 20000, above the 16000 of code 7.
  EXPECT_EQ(ZXbinCodeOfRate(1100), -1);
  EXPECT_EQ(ZXbinCodeOfRate(20000), -1);
}

TEST_F(BinRec, OpensHeaderChannelsAndEncodings) {
  WriteFile(Path("R0001.042"), zxtest::BuildRFile(Small()));
  ASSERT_EQ(ZXsetOpen(1, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ZXrecord* rec = FirstRecord(1);
  EXPECT_EQ(rec->recordedRate, 1000);
  EXPECT_EQ(rec->anaCount, 4);
  // One digital group makes eight digital channels.
  EXPECT_EQ(rec->digCount, 8);
  EXPECT_EQ(rec->recordedCount, 4);
  // The trigger is at sample 2 as Small writes it; at 1000 per second that puts it 1 ms after the
  // first sample, which the difference below checks.
  EXPECT_EQ(rec->triggerSample, 2);
  EXPECT_EQ(rec->recordingNumber, 42);
  EXPECT_FLOAT_EQ(rec->nominalFrequency, 50.0f);
  EXPECT_DOUBLE_EQ(rec->scale, static_cast<double>(0.005f));
  int year, month, day, hour, minute, second, ms;
  ZXtimeSplit(rec->triggerTime, year, month, day, hour, minute, second, ms);
  EXPECT_EQ(year, 104);
  // The file's month 3 comes back from ZXtimeSplit as 2, while its year 104 comes back unchanged.
  EXPECT_EQ(month, 2);
  EXPECT_EQ(day, 12);
  EXPECT_EQ(hour, 10);
  EXPECT_EQ(second, 7);
  // Hundredths 25 in the head become 250 ms.
  EXPECT_EQ(ms, 250);
  ZXtime diff;
  ZXtimeAdd(diff, rec->triggerTime, '-', rec->startTime);
  EXPECT_EQ(diff.sec, 0);
  EXPECT_EQ(diff.ms, 1);
  // Even channels: 12-bit offset binary (multiples of 16); odd: 16-bit offset.
  EXPECT_EQ(Raw(1, 1, false, 4), (std::vector<int>{16, -32, 48, 4096}));
  EXPECT_EQ(Raw(1, 2, false, 4), (std::vector<int>{1, -2, 3, -32768}));
  EXPECT_EQ(Raw(1, 3, false, 4), (std::vector<int>{0, 160, -160, 32752}));
  ZXanaChan* chan = nullptr;
  ASSERT_EQ(ZXanaLookup(rec->id, 1, chan), 0);
  EXPECT_EQ(chan->rangeUnit, 16);
  // Digital channel 1 is bit 0 of each group byte, and channel 8 is bit 7.
  EXPECT_EQ(Raw(1, 1, true, 4), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(Raw(1, 8, true, 4), (std::vector<int>{0, 1, 1, 0}));
  // No plot.txt: store defaults.
  std::string name;
  ZXanaGetName(1, 1, name);
  // With no plot.txt in reach, the name is A, the record id, a colon and the channel number.
  EXPECT_EQ(name, "A" + std::to_string(rec->id) + ":1");
  EXPECT_FLOAT_EQ(chan->scale, 1.0f);
  EXPECT_EQ(rec->hasSecondPath, 0);
  // The comment file's name is derived from the recording's, R0001.042 to C0001.042, though no
  // such file exists and hasSecondPath stays 0.
  EXPECT_EQ(rec->secondPath.fileName, "C0001.042");
  EXPECT_EQ(ZXsetClose(1), 0);
}

TEST_F(BinRec, DebugDumpListsEveryRead) {
  WriteFile(Path("R0001.042"), zxtest::BuildRFile(Small()));
  // raw_ana.txt is written in the current folder, so the test moves into the work folder and saves
  // the start folder. It restores both before any assertion can return early.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work_);
  ZXdirStartSave();
  ZXdebugSet(true);
  const int rc = ZXsetOpen(1, "R0001.042", Dir(), ZX_FMT_BINREC, 0);
  // Debug is switched off at once so that later opens write no dump.
  ZXdebugSet(false);
  std::filesystem::current_path(previous);
  ZXdirStartSet(ZxTestStartFolder());
  ASSERT_EQ(rc, 0);
  const std::string dump = ReadFile(Path("raw_ana.txt"));
  // The dump must begin with the 12-bit section, and sample 0 of channel 1 shows 8010, the hex of
  // the 16 that BuildRFile encoded.
  EXPECT_EQ(dump.rfind("Sample number   Sample value   12-bit value linear, 2 byte, bit 0-4 ignored\n"
                       "0                   8010\n",
                       0),
            0u)
      << dump;
  EXPECT_NE(dump.find("Sample number   Sample value   2-byte value, 2048 as base, used by  Pomra\n"), std::string::npos);
  // The digital section lists the group bytes; sample 0 is the 0x01 from Small.
  EXPECT_NE(dump.find("Sample number   Sample value   1-byte value\n0                   1\n"), std::string::npos);
}

TEST_F(BinRec, NamesFromPlotTxtAndPomra) {
  WriteFile(Path("R0001.042"), zxtest::BuildRFile(Small()));
  // Only the block after N: 7 matches the file's station 7. In it, the S: value is trimmed of
  // spaces and tab, A 2 names set channel 3 (plot numbers count from 0), D 7 names digital channel
  // 8 and A 9 has no channel. A 0 under N: 8 must not reach channel 1.
  const std::string plot = "N: 3\r\nS: OTHER\r\nN: 7\r\nS:  NORTH\t\r\nA 2 : IL1 /TR:1600 /UN:A\r\nD 7 : BREAKER\r\nA 9 : NONE\r\nN: 8\r\nA 0 : WRONG\r\n";
  auto shared = machine_.root() / "shared";
  std::filesystem::create_directories(shared);
  WriteFile(shared / "plot.txt", plot);
  // Pomra names the shared folder searched for plot.txt.
  setenv("Pomra", shared.string().c_str(), 1);
  ASSERT_EQ(ZXsetOpen(1, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  std::string name, unit, station, number;
  ZXanaGetName(1, 3, name);
  ZXanaGetUnit(1, 3, unit);
  EXPECT_EQ(name, "IL1");
  EXPECT_EQ(unit, "A");
  ZXanaChan* chan = nullptr;
  ASSERT_EQ(ZXanaFind(1, 3, chan), 0);
  // The /TR:1600 entry gives this channel the scale 100.
  EXPECT_FLOAT_EQ(chan->scale, 100.0f);
  ZXanaGetName(1, 1, name);
  EXPECT_NE(name, "WRONG");
  ZXdigGetName(1, 8, name);
  EXPECT_EQ(name, "BREAKER");
  ZXsetGetStation(1, station);
  ZXsetGetStationNr(1, number);
  EXPECT_EQ(station, "NORTH");
  EXPECT_EQ(number, "7");
  ZXsetClose(1);
  // The recording's own folder comes first.
  WriteFile(Path("plot.txt"), "N: 7\r\nS: LOCAL\r\n");
  ASSERT_EQ(ZXsetOpen(1, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ZXsetGetStation(1, station);
  EXPECT_EQ(station, "LOCAL");
}

// Each refusal says why: the field of the head and its range, where the
// file ends, the unknown kind or encoding.
TEST_F(BinRec, HostileFilesAreRefusedWithWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    int code;
    std::string reason;
  };
  std::vector<Case> cases;
  RFileLayout s = Small();
  // Copies the good layout, applies one change and builds the bytes, so each case breaks a single
  // field.
  auto with = [&](auto change) {
    RFileLayout t = s;
    change(t);
    return zxtest::BuildRFile(t);
  };
  const std::string head = "the recorder file ";
  cases.push_back({"recording 0", with([](RFileLayout& t) { t.recordingNumber = 0; }), ZX_ERR_FORMAT,
                   "the recording number of the recorder file is 0, not one of 1 to 999"});
  cases.push_back({"recording 1000", with([](RFileLayout& t) { t.recordingNumber = 1000; }), ZX_ERR_FORMAT,
                   "the recording number of the recorder file is 1000, not one of 1 to 999"});
  cases.push_back({"month 13", with([](RFileLayout& t) { t.month = 13; }), ZX_ERR_FORMAT,
                   "the month of the recorder file is 13, not one of 1 to 12"});
  cases.push_back({"hour 24", with([](RFileLayout& t) { t.hour = 24; }), ZX_ERR_FORMAT,
                   "the hour of the recorder file is 24, not one of 0 to 23"});
  cases.push_back({"day 0", with([](RFileLayout& t) { t.day = 0; }), ZX_ERR_FORMAT,
                   "the day of the recorder file is 0, not one of 1 to 31"});
  std::string full = zxtest::BuildRFile(s);
  // The head is 32 bytes, so a file of 20 bytes ends inside it.
  cases.push_back({"header cut", full.substr(0, 20), 1, head + "ends at byte 20, within its head of 32 bytes"});
  // After the head, analogue channel 0's record has three bytes, then a count byte and two zero
  // bytes, so its samples start at byte 38 and a cut at 40 falls among them.
  cases.push_back({"channels cut", full.substr(0, 40), 1,
                   head + "ends at byte 40, within the samples of analogue channel 0"});
  // Dropping the last three bytes removes the closing 0xFF and the two bytes after it.
  cases.push_back({"no end byte", full.substr(0, full.size() - 3), 1,
                   head + "ends at byte " + std::to_string(full.size() - 3) +
                       ", within the channel records (no end byte 0xFF)"});
  std::string kind = full;
  // Byte 32 is the kind byte of the first channel record (1 for analogue in BuildRFile), and byte
  // 34 is its encoding.
  kind[32] = 5;
  cases.push_back({"unknown kind", kind, 1, head + "has a channel record of the unknown kind 5 at byte 32"});
  std::string enc = full;
  enc[34] = 9;
  cases.push_back({"unknown encoding", enc, 1, "analogue channel 0 of the recorder file has the unknown encoding 9"});
  std::string backwards = full;
  // These are the low bytes of the last and first sample numbers, so first becomes 9 and last 0.
  // The reason's range runs from the first sample to 16777215, the largest three-byte number.
  backwards[7] = 0;  // last sample before the first
  backwards[4] = 9;
  cases.push_back({"last before first", backwards, ZX_ERR_FORMAT,
                   "the last sample number of the recorder file is 0, not one of 9 to 16777215"});
  for (const auto& c : cases) {
    WriteFile(Path("R0002.001"), c.bytes);
    EXPECT_EQ(ZXsetOpen(1, "R0002.001", Dir(), ZX_FMT_BINREC, 0), c.code) << c.what;
    const ZXreason* why = ZXreasonFor(c.code);
    ASSERT_NE(why, nullptr) << c.what;
    EXPECT_EQ(why->text, c.reason) << c.what;
    ZXset* set = nullptr;
    // ZXsetLookup must give 0 for set 1 after each refusal, as it does when no set 1 was opened.
    EXPECT_EQ(ZXsetLookup(1, set), 0) << c.what;
  }
  // A name with no file behind it fails with its own code and reason.
  EXPECT_EQ(ZXsetOpen(1, "R0009.001", Dir(), ZX_FMT_BINREC, 0), ZX_ERR_NOFILE);
  ASSERT_NE(ZXreasonFor(ZX_ERR_NOFILE), nullptr);
  EXPECT_EQ(ZXreasonFor(ZX_ERR_NOFILE)->text, "the recorder file was not found");
}

TEST_F(BinRec, RoundTripWithPlotTxt) {
  // Source: COMTRADE at 2000/s, saved as a binary recorder file and back.
  const std::string cfg = "GRID,5\r\n3,2A,1D\r\n1,UL1,,,kV,0.5,0,0,0,0\r\n2,IL1,,,A,0.25,0,0,0,0\r\n1,TRIP,0\r\n50\r\n1\r\n"
                          "2000,4\r\n12/03/04,10:05:07.000000\r\n12/03/04,10:05:07.000000\r\nASCII\r\n";  // the recorder file keeps hundredths
  // Two analogue channels with factors 0.5 and 0.25, one digital channel TRIP, and four samples at
  // 2000 per second.
  WriteFile(Path("src.cfg"), cfg);
  WriteFile(Path("src.dat"), "1,0,160,100,0\r\n2,500,-320,-200,1\r\n3,1000,480,300,1\r\n4,1500,0,-32768,0\r\n");
  ASSERT_EQ(ZXsetOpen(1, "src.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  // Station number 9 goes into the N: line of plot.txt.
  ZXsetSetStationNr(1, "9");
  ASSERT_EQ(ZXsetSaveAs(1, "r0001.123", Dir(), ZX_FMT_BINREC), 0);
  std::string bytes = ReadFile(Path("r0001.123"));
  ASSERT_GT(bytes.size(), 32u);
  // Byte 3 of the head is the rate code, 4 for 2000 per second as RateBytes checks; byte 13 is the
  // count of digital groups.
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 4);  // 2000/s
  EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 1);  // one digital byte
  auto plot = tqv::text::SplitLines(ReadFile(Path("plot.txt")));
  // N, S, one D line and one A line per analogue channel make five lines; the file pads the names.
  ASSERT_EQ(plot.size(), 5u);
  EXPECT_EQ(plot[0], "N: 9");
  EXPECT_EQ(plot[1], "S: GRID");
  EXPECT_EQ(plot[2], "D 0 : TRIP    ");
  EXPECT_EQ(plot[3], "A 0 : UL1      /TR:1600.000000 /UN:kV ");

  ASSERT_EQ(ZXsetOpen(2, "r0001.123", Dir(), ZX_FMT_BINREC, 0), 0);
  ZXrecord* a = FirstRecord(1);
  ZXrecord* b = FirstRecord(2);
  EXPECT_EQ(b->recordedRate, 2000);
  EXPECT_EQ(b->triggerTime, a->triggerTime);
  EXPECT_EQ(b->triggerSample, a->triggerSample);
  for (int c = 1; c <= 2; ++c) {
    EXPECT_EQ(Raw(2, c, false, 4), Raw(1, c, false, 4)) << c;
    float fa = 0, fb = 0;
    ZXanaGetFactor(1, c, fa);
    ZXanaGetFactor(2, c, fb);
    EXPECT_NEAR(fb, fa, 1e-6) << c;
    std::string na, nb;
    ZXanaGetName(1, c, na);
    ZXanaGetName(2, c, nb);
    EXPECT_EQ(nb, na);
  }
  EXPECT_EQ(Raw(2, 1, true, 4), Raw(1, 1, true, 4));
  // The one digital channel fills one group of eight bits, and the other seven bits read 0.
  EXPECT_EQ(Raw(2, 2, true, 4), (std::vector<int>{0, 0, 0, 0}));  // the group's unused bits
  std::string station;
  ZXsetGetStation(2, station);
  EXPECT_EQ(station, "GRID");

  // A second save of the same station reuses its block.
  ASSERT_EQ(ZXsetSaveAs(1, "R0002.123", Dir(), ZX_FMT_BINREC), 0);
  // There are still five lines: station 9 already has its block, so nothing is added.
  EXPECT_EQ(tqv::text::SplitLines(ReadFile(Path("plot.txt"))).size(), 5u);
}

TEST_F(BinRec, SaveRefusesWhatTheFormatCannotSay) {
  const std::string cfg = "S,1\r\n1,1A,0D\r\n1,U,,,V,1,0,0,0,0\r\n50\r\n1\r\n1100,2\r\n"
                          "12/03/04,10:05:07.000000\r\n12/03/04,10:05:07.000000\r\nASCII\r\n";
  WriteFile(Path("odd.cfg"), cfg);
  WriteFile(Path("odd.dat"), "1,0,1\r\n2,1,2\r\n");
  ASSERT_EQ(ZXsetOpen(1, "odd.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
  // ZXbinCodeOfRate(1100) is -1, so the save fails with 1 and leaves no file under the target
  // name.
  EXPECT_EQ(ZXsetSaveAs(1, "R0001.001", Dir(), ZX_FMT_BINREC), 1);  // 1100/s has no rate byte
  EXPECT_FALSE(std::filesystem::exists(Path("R0001.001")));
  // Names are refused when the extension has two digits or when the first letter is X rather than
  // R.
  EXPECT_EQ(ZXsetSaveAs(1, "R0001.01", Dir(), ZX_FMT_BINREC), ZX_ERR_BINNAME);
  EXPECT_EQ(ZXsetSaveAs(1, "X0001.001", Dir(), ZX_FMT_BINREC), ZX_ERR_BINNAME);
  ZXsetClose(1);
  // Values beyond 16 bits are refused, not wrapped.
  WriteFile(Path("odd.cfg"), "S,1\r\n1,1A,0D\r\n1,U,,,V,1,0,0,0,0\r\n50\r\n1\r\n1000,2\r\n"
                             "12/03/04,10:05:07.000000\r\n12/03/04,10:05:07.000000\r\nASCII\r\n");
  // 70000 does not fit in two bytes.
  WriteFile(Path("odd.dat"), "1,0,1\r\n2,1,70000\r\n");
  ASSERT_EQ(ZXsetOpen(1, "odd.cfg", Dir(), ZX_FMT_BINREC == 0 ? ZX_FMT_COMTRADE : 0, 0), 0);
  EXPECT_EQ(ZXsetSaveAs(1, "R0001.001", Dir(), ZX_FMT_BINREC), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("R0001.001")));
}

// Merged with a recording of a faster rate, a recorder file's trigger stays
// at its sample: at 4000 per second sample 4 (0.75 ms after the first) is
// sample 7 at 8000, and lies where the other recording's trigger of the same
// time does. Its first sample's time was kept to the millisecond only, and
// the trigger worked out from it at the faster rate came to sample 1 (and at
// 600 per second sample 2, 1.67 ms, to sample 2 of 1200 instead of 3).
TEST_F(BinRec, AtAFasterRateTheTriggerStaysAtItsSample) {
  const struct {
    int rateCode, trigger, faster, triggerThere;
  } cases[] = {{5, 4, 8000, 7}, {0x82, 2, 1200, 3}, {0x82, 5, 1200, 9}, {3, 3, 2000, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger);
    RFileLayout s;
    s.rateCode = c.rateCode;
    s.trigger = c.trigger;
    // Two channels of 40 samples each, one in the 12-bit encoding and one in the 16-bit encoding.
    s.analogue = {std::vector<int>(40, 16), std::vector<int>(40, -5)};
    WriteFile(Path("R0001.001"), zxtest::BuildRFile(s));
    // Triggered at its first sample, at the recorder file's trigger time.
    WriteFile(Path("fast.cfg"), "S,1\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32767,32767\r\n50\r\n1\r\n" +
                                    std::to_string(c.faster) +
                                    ",20\r\n03/12/04,10:05:07.250000\r\n03/12/04,10:05:07.250000\r\nASCII\r\n");
    std::string dat;
    for (int i = 0; i < 20; ++i) dat += std::to_string(i + 1) + ",0," + std::to_string(i) + "\r\n";
    WriteFile(Path("fast.dat"), dat);
    ASSERT_EQ(ZXsetOpen(1, "R0001.001", Dir(), ZX_FMT_BINREC, 0), 0);
    ASSERT_EQ(ZXsetOpen(2, "fast.cfg", Dir(), ZX_FMT_COMTRADE, 0), 0);
    // After set 2 is merged into set 1, the recorder record must run at the faster rate.
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    int count = 0, ids[3] = {};
    ASSERT_EQ(ZXsetGetRecords(1, count, ids), 0);
    ASSERT_EQ(count, 2);
    ZXrecord* recorder = nullptr;
    ASSERT_EQ(ZXrecLookup(ids[0], recorder), 1);
    EXPECT_EQ(recorder->rate, c.faster);
    EXPECT_EQ(recorder->triggerSample, c.triggerThere);
    int atRecorder = 0, atOther = 0;
    ASSERT_EQ(ZXrecGetTriggerPos(ids[0], atRecorder), 0);
    ASSERT_EQ(ZXrecGetTriggerPos(ids[1], atOther), 0);
    // Both triggers must fall at the same position on the set's axis.
    EXPECT_EQ(atRecorder, atOther);
    // Clears sets and records before the next case reuses set numbers 1 and 2 and the same file
    // names.
    ZXstoreReset();
  }
}

// A recorder file and the same recording saved as COMTRADE start at the
// same time whatever the rate: merged, neither is padded. (The time of the
// trigger sample taken as whole milliseconds per sample put the start 133
// ms late at 600 samples per second and at the trigger at 2000.)
TEST_F(BinRec, AMergeWithTheSameRecordingAsComtradePadsNothing) {
  const struct {
    int rateCode, rate;
  } cases[] = {{0x82, 600}, {3, 1000}, {4, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    RFileLayout s;
    s.rateCode = c.rateCode;
    // Trigger sample 201 with hundredths 37 puts the trigger 200 samples after the first sample
    // and the trigger time at .370 s.
    s.trigger = 201;
    s.hundredths = 37;
    // Half a second of samples at each rate, with values (i * 37) mod 2000 minus 1000, so from
    // -1000 to 999, on both channels.
    std::vector<int> wave(static_cast<size_t>(c.rate / 2));
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int>((i * 37) % 2000) - 1000;
    s.analogue = {wave, wave};
    WriteFile(Path("R0001.001"), zxtest::BuildRFile(s));
    ASSERT_EQ(ZXsetOpen(1, "R0001.001", Dir(), ZX_FMT_BINREC, 0), 0);
    ASSERT_EQ(ZXbinRateOfCode(c.rateCode), c.rate);
    // The same recording is saved as COMTRADE, then opened in set 2 and merged into set 1.
    ASSERT_EQ(ZXsetSaveAs(1, "BACK.CFG", Dir(), ZX_FMT_COMTRADE), 0);
    ASSERT_EQ(ZXsetOpen(2, "BACK.CFG", Dir(), ZX_FMT_COMTRADE, 0), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    int count = 0, ids[3] = {};
    ASSERT_EQ(ZXsetGetRecords(1, count, ids), 0);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i) {
      ZXrecord* rec = nullptr;
      ASSERT_EQ(ZXrecLookup(ids[i], rec), 1);
      // No empty positions may be added before or after either record.
      EXPECT_EQ(rec->leadPad, 0) << "record " << i + 1;
      EXPECT_EQ(rec->trailPad, 0) << "record " << i + 1;
    }
    ZXstoreReset();
    // Removes the files so that each case writes its own.
    for (const char* f : {"R0001.001", "BACK.CFG", "BACK.DAT"}) std::filesystem::remove(Path(f));
  }
}

TEST_F(BinRec, CopyCompanionTextPathAndDelete) {
  WriteFile(Path("R0001.042"), zxtest::BuildRFile(Small()));
  WriteFile(Path("C0001.042"), "comment\r\n");
  WriteFile(Path("plot.txt"), "N: 7\r\nS: NORTH\r\n");
  ASSERT_EQ(ZXsetOpen(1, "R0001.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ZXrecord* rec = FirstRecord(1);
  EXPECT_EQ(rec->hasSecondPath, 1);
  auto other = work_ / "other";
  std::filesystem::create_directories(other);
  // Saving an unchanged recording to another folder as R0005.042 copies the file byte for byte,
  // with the comment file renamed to C0005.042 and plot.txt copied alongside.
  ASSERT_EQ(ZXsetSaveAs(1, "R0005.042", other.string(), ZX_FMT_BINREC), 0);
  EXPECT_EQ(ReadFile(other / "R0005.042"), ReadFile(Path("R0001.042")));
  EXPECT_EQ(ReadFile(other / "C0005.042"), "comment\r\n");
  EXPECT_EQ(ReadFile(other / "plot.txt"), "N: 7\r\nS: NORTH\r\n");
  ZXsetClose(1);

  WriteFile(Path("R0003.042"), zxtest::BuildRFile(Small()));
  ASSERT_EQ(ZXsetOpen(2, "R0003.042", Dir(), ZX_FMT_BINREC, 0), 0);
  ZXpath text;
  // No C0003.042 exists before this call and it exists afterwards, so the call makes the comment
  // file.
  ASSERT_EQ(ZXbinTextPath(FirstRecord(2)->id, text), 0);
  EXPECT_EQ(text.fileName, "C0003.042");
  EXPECT_TRUE(std::filesystem::exists(Path("C0003.042")));
  ZXsetClose(2);
  // Deleting the recording removes its comment file too; a second delete finds nothing and gives
  // 1.
  EXPECT_EQ(ZXfileDelete("R0003.042", Dir(), ZX_FMT_BINREC), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("R0003.042")));
  EXPECT_FALSE(std::filesystem::exists(Path("C0003.042")));
  EXPECT_EQ(ZXfileDelete("R0003.042", Dir(), ZX_FMT_BINREC), 1);
}

TEST_F(BinRec, TheCommentFileIsMadeOnlyUnderItsOwnName) {
  WriteFile(Path("R0003.042"), zxtest::BuildRFile(Small()));
  ASSERT_EQ(ZXsetOpen(1, "R0003.042", Dir(), ZX_FMT_BINREC, 0), 0);
  // The helper takes the comment file's path and a call that returns ZXsetGetHeaderPath's result
  // for set 1.
  zxtest::ExpectCompanionMadeOnlyUnderItsOwnName(Path("C0003.042"), [] {
    std::string dir, name;
    return ZXsetGetHeaderPath(1, 1, dir, name);
  });
}

}  // namespace
