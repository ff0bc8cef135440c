// The DOLV recorder dialogue against the relay simulator's DOLV recorder:
// the list, a good dump into a binary recorder file, the dump's gaps,
// repeats and bad checksums in "dist.dat", a recording that changes
// while it is dumped, and a link, a pipe or a folder under the name
// "dist.dat", neither written through nor waited on.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/dolv/dolv.h"
#include "movan/dolv/dolv_srecord.h"
#include "movan/dolv/dolv_upload.h"
#include "movan/link/qrb_codec.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/planted_work_file.h"
#include "movan/tests/project_fixture.h"
#include "platform/testing/test_files.h"
#include "tools/qrbsim/dolv_model.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::Planted;
using movan::testing::PlantedWorkFile;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;

constexpr char kAck[] = "\x06\r";
constexpr char kNak[] = "\x15\r";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class DolvUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    MVRun().winDelayDirect = 150;
    ASSERT_TRUE(rig_.OpenPort());
    // Two recordings, the newer first in the list.
    Script("dolv 5 interval 0.0005\n"
           "dolv 5 recording 1 3.45.30.15.10.05.03.24 6 0000 0000\n"
           "dolv 5 recording 2 7.12.01.02.23.06.03.24 4 0005 0000\n");
  }
  void Script(const std::string& s) { ASSERT_TRUE(rig_.Script(s)) << rig_.error(); }
  // The dist.dat the dump leaves (the conversion deletes it): stop before
  // the conversion by reading the file as the dump wrote it.
  std::string Unit(const std::string& name) const { return ReadText(machine_.unit() / name); }
  static MVDolvEntry First() {
    MVDolvEntry e;
    e.date = "240305";
    e.time = "10:15:30.453";
    e.number = 1;
    return e;
  }

  MovanMachine machine_;
  SimulatorRig rig_;
};

TEST_F(DolvUpload, ListsTheRecordingsNewestFirstWithDateTimeAndKind) {
  int count = -1;
  const std::vector<MVDolvEntry> list = MVDolv_ListRecordings(count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].number, 2);
  EXPECT_EQ(list[0].date, "240306");
  EXPECT_EQ(list[0].time, "23:02:01.127");
  EXPECT_EQ(list[0].kind, 'A');
  EXPECT_EQ(list[1].number, 1);
  EXPECT_EQ(list[1].date, "240305");
  EXPECT_EQ(list[1].time, "10:15:30.453");
  EXPECT_EQ(list[1].kind, 'S');
  EXPECT_EQ(MVDolv_GetListFailed(), 0);
}

// Replies with bad checksums are asked again; the list-failed flag tells
// when the count took three passes or the entries gave up.
TEST_F(DolvUpload, ListingAsksAgainAfterBadRepliesAndFlagsItsFailures) {
  const struct {
    const char* script;
    size_t entries;
    int failed;
  } cases[] = {
      {"checksum off\n", 2, 0},
      {"rule 5 read 2M2 badsum times 1\n", 2, 0},
      {"rule 5 read 1M29 badsum times 1\n", 2, 0},
      {"rule 5 read 1M29 badsum times 2\n", 2, 1},
      {"rule 5 read 1M29 badsum\n", 0, 1},
      {"rule 5 read 2M1 badsum\n", 1, 1},
  };
  for (const auto& c : cases) {
    Script("norules 5\nchecksum on\n" + std::string(c.script));
    int count = -1;
    const std::vector<MVDolvEntry> list = MVDolv_ListRecordings(count);
    EXPECT_EQ(list.size(), c.entries) << c.script;
    EXPECT_EQ(count, static_cast<int>(c.entries)) << c.script;
    EXPECT_EQ(MVDolv_GetListFailed(), c.failed) << c.script;
    if (!list.empty()) { EXPECT_EQ(list[0].time, "23:02:01.127") << c.script; }
  }
}

TEST_F(DolvUpload, AGoodDumpBecomesABinaryRecorderFileWithTheRecordersRateAndTime) {
  ASSERT_EQ(MVDolv_UploadDisturbance(5, First()), 1);
  MVDolvHeader* header = MVDolv_ReadBinaryHeader((machine_.unit() / "R240305.001").string());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->number, 1);
  EXPECT_EQ(header->recorderId, 5);
  EXPECT_EQ(header->rateCode, MVDolv_RateCode(0.5));
  EXPECT_EQ(header->year % 100, 24);
  EXPECT_EQ(header->month, 3);
  EXPECT_EQ(header->day, 5);
  EXPECT_EQ(header->hour, 10);
  EXPECT_EQ(header->minute, 15);
  EXPECT_EQ(header->second, 30);
  EXPECT_EQ(header->millisecond, 450);
  MVDolv_FreeBinaryHeader(header);
  // Every line was acknowledged once, the end line too.
  std::vector<std::string> requests = rig_.TakeRequests();
  int acks = 0;
  for (const std::string& r : requests) acks += r == kAck;
  EXPECT_EQ(acks, 7);
}

// "dist.dat" is the program's own work file, in a unit folder that others
// may write in: what stands under its name and is no file is set aside
// (the event log says so), never written through or waited on, and the
// dump becomes the recording.
TEST_F(DolvUpload, WhatStandsUnderTheDumpsNameIsSetAsideNotWrittenThrough) {
  for (Planted kind : movan::testing::EveryPlanted()) {
    const std::string what = movan::testing::PlantedName(kind);
    PlantedWorkFile planted(kind, machine_.unit() / "dist.dat", machine_.home());
    ASSERT_TRUE(planted.ok()) << planted.error();
    EXPECT_EQ(planted.RunAtOnce([] { return MVDolv_UploadDisturbance(5, First()); }), 1) << what;
    EXPECT_EQ(planted.Harm(), "") << what;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(machine_.unit() / "R240305.001")))
        << what;
    const std::string named = std::string("MVDolv_ReceiveDump: set aside ") + MovanMachine::kUnit +
                              "\\dist.dat is " + movan::testing::PlantedNoun(kind) + ": ";
    bool said = false;
    for (const std::string& text : machine_.EventTexts()) said = said || text.rfind(named, 0) == 0;
    EXPECT_TRUE(said) << what;
    std::filesystem::remove(machine_.unit() / "R240305.001");
  }
}

// What the dump leaves in dist.dat and what the recorder is answered.
struct DumpCase {
  const char* name;
  const char* fault;
  std::vector<int> addresses;  // of the lines in dist.dat, 0 for a filler
  int naks;
  int acks;  // every line sent and accepted or repeated, and the end line
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class DolvDumpFaults : public DolvUpload, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DolvDumpFaults, DistDatHoldsEachLineOnceWithFillersInTheGaps) {
  const DumpCase& c = GetParam();
  // No conversion: the recorder's interval is one the conversion refuses,
  // so dist.dat stays as the dump and the interpolation left it.
  Script("dolv 5 interval 0.0001\n"
         "dolv 5 recording 1 3.45.30.15.10.05.03.24 6 0000 0000\n" +
         std::string(c.fault));
  EXPECT_EQ(MVDolv_UploadDisturbance(5, First()), kDolvConversionFailed);
  const std::vector<std::string> lines = Lines(Unit("dist.dat"));
  ASSERT_EQ(lines.size(), c.addresses.size() + 1) << Unit("dist.dat");
  for (size_t i = 0; i < c.addresses.size(); ++i) {
    const int a = c.addresses[i];
    EXPECT_EQ(lines[i], a == 0 ? MVDolv_FillerLine() : qrbsim::DolvBank::DataLine(a)) << i;
  }
  EXPECT_EQ(lines.back(), kMVDolvEndLine);
  int naks = 0, acks = 0;
  for (const std::string& r : rig_.TakeRequests()) {
    naks += r == kNak;
    acks += r == kAck;
  }
  EXPECT_EQ(naks, c.naks);
  EXPECT_EQ(acks, c.acks);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DolvDumpFaults,
    ::testing::Values(DumpCase{"Clean", "", {1, 2, 3, 4, 5, 6}, 0, 7},
                      DumpCase{"Gap", "dolv 5 fault gap 2\ndolv 5 fault gap 3\n", {1, 0, 0, 4, 5, 6}, 0, 5},
                      DumpCase{"Repeat", "dolv 5 fault repeat 3\n", {1, 2, 3, 4, 5, 6}, 0, 8},
                      DumpCase{"BadChecksum", "dolv 5 fault badchecksum 4\n", {1, 2, 3, 4, 5, 6}, 1, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DolvUpload, ARecordingThatChangesDuringTheDumpGives306AndNoFile) {
  Script("dolv 5 fault change 1 9.99.59.59.11.05.03.24\n");
  EXPECT_EQ(MVDolv_UploadDisturbance(5, First()), kDolvChanged);
  EXPECT_FALSE(std::filesystem::exists(machine_.unit() / "R240305.001"));
  bool logged = false;
  for (const std::string& t : machine_.EventTexts()) logged |= t.find("changed during") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A recorder that falls silent in the middle of every dump: three
// attempts, then 303 with message 305 (it sent nothing in the last wait).
TEST_F(DolvUpload, ARecorderThatFallsSilentFailsTheDumpWith305) {
  MVRun().winDelayDirect = 60;
  Script("dolv 5 fault silent 3\n");
  EXPECT_EQ(MVDolv_UploadDisturbance(5, First()), kDolvDumpFailed);
  EXPECT_FALSE(std::filesystem::exists(machine_.unit() / "R240305.001"));
  int dumps = 0;
  for (const std::string& r : rig_.TakeRequests()) dumps += r.find("R3M1:") != std::string::npos;
  EXPECT_EQ(dumps, 3);
  const std::vector<std::string> events = machine_.EventTexts();
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("sent nothing"), std::string::npos) << events.back();
}

// A recorder whose dump never ends: after line 3 it sends lines 1 and
// 65535 in turn, or line 3 again and again. The dump is cut where it runs
// past one recording, asked for once, and gives 303 with nothing kept.
TEST_F(DolvUpload, ADumpThatNeverEndsGives303AndKeepsNothing) {
  for (const char* fault : {"endless", "stuck"}) {
    SCOPED_TRACE(fault);
    Script("dolv 5 interval 0.0005\n"
           "dolv 5 recording 1 3.45.30.15.10.05.03.24 6 0000 0000\n"
           "dolv 5 fault " + std::string(fault) + " 3\n");
    rig_.TakeRequests();
    EXPECT_EQ(MVDolv_UploadDisturbance(5, First()), kDolvDumpFailed);
    EXPECT_FALSE(std::filesystem::exists(machine_.unit() / "dist.dat"));
    EXPECT_FALSE(std::filesystem::exists(machine_.unit() / "new.dat"));
    EXPECT_FALSE(std::filesystem::exists(machine_.unit() / "R240305.001"));
    int dumps = 0;
    for (const std::string& r : rig_.TakeRequests()) dumps += r.find("R3M1:") != std::string::npos;
    EXPECT_EQ(dumps, 1);
    const std::vector<std::string> events = machine_.EventTexts();
    ASSERT_GE(events.size(), 2u);
    EXPECT_NE(events[events.size() - 2].find("runs past one recording"), std::string::npos);
  }
}

TEST_F(DolvUpload, ATimeStampOtherThanTheListedOneGives306BeforeTheDump) {
  MVDolvEntry e = First();
  e.time = "10:15:30.452";
  EXPECT_EQ(MVDolv_UploadDisturbance(5, e), kDolvChanged);
  for (const std::string& r : rig_.TakeRequests()) EXPECT_EQ(r.find("R3M"), std::string::npos) << r;
}

// Replies as the recorder frames them: "XX" is accepted, a wrong checksum,
// a reserved slave number or a wrong frame is not.
TEST(DolvReply, ParsesFramesFieldsAndChecksums) {
  auto parsed = MVDolv_ParseReply("\n<5D:3.45.30.15.10.05.03.24/0000/0000:XX\r\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->slave, 5);
  EXPECT_EQ(parsed->type, 'D');
  EXPECT_EQ(parsed->fields, (std::vector<std::string>{"3.45.30.15.10.05.03.24", "0000", "0000"}));
  char good[32];
  std::snprintf(good, sizeof good, "\n<5D:2:%02X\r\n", MVQrb_Checksum("<5D:2:"));
  ASSERT_TRUE(MVDolv_ParseReply(good));
  EXPECT_EQ(MVDolv_ParseReply(good)->fields, std::vector<std::string>{"2"});
  for (const char* bad : {"\n<5D:2:00\r\n", "\n<901D:2:XX\r\n", "<5D:2:XX\r\n", "\n<5Q:2:XX\r\n", "\n<5D:2:XX"}) {
    EXPECT_FALSE(MVDolv_ParseReply(bad)) << bad;
  }
}

TEST(DolvReply, KindLettersFromStampAndList) {
  struct Case {
    const char *first, *second;
    char stamp, list;
  };
  for (const Case& c : {Case{"0003", "0000", 'A', 'A'}, Case{"0002", "0000", 'E', 'E'}, Case{"0001", "0000", 0, 'E'},
                        Case{"0000", "0000", 'S', 'S'}, Case{"0000", "-001", 'D', 'D'}, Case{"0000", "0001", 0, 'D'}}) {
    EXPECT_EQ(MVDolv_StampKind(c.first, c.second), c.stamp) << c.first << "/" << c.second;
    EXPECT_EQ(MVDolv_ListKind(c.first, c.second), c.list) << c.first << "/" << c.second;
  }
  EXPECT_EQ(MVDolv_Configuration('A', 1), 0);
  EXPECT_EQ(MVDolv_Configuration('E', 0), 1);
  EXPECT_EQ(MVDolv_Configuration('S', 1), 2);
  EXPECT_EQ(MVDolv_Configuration(0, 2), 2);
}

}  // namespace
