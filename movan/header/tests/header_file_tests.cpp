// The native header writer and reader: headers uploaded from the suite's
// relay simulator equal golden files in the short and the full layout, a
// header there is never replaced, the written header reads back, and a
// header without channels cannot be read; a link, a pipe or a folder put
// under the work file's name is neither written through nor waited on.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/header/header_file.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/tests/golden_files.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/planted_work_file.h"
#include "platform/testing/test_files.h"

namespace {

using movan::testing::MatchesGolden;
using movan::testing::MovanMachine;
using movan::testing::Planted;
using movan::testing::PlantedWorkFile;
using movan::testing::SimulatorRig;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;
namespace fs = std::filesystem;

// A record with two analogue and two digital channels, filled.
MVHdrRecord* SmallRecord() {
  MVHdrRecord* r = MVHdr_NewHeader(2, 2, 0, 0, 0);
  r->date[0] = 30;
  r->date[1] = 6;
  r->date[2] = 24;
  r->hour = 23;
  r->minute = 59;
  r->second = 58;
  r->millisecond = 7;
  MVHdr_SetText(r->trig, "Trip L1");
  r->recording = 7;
  MVHdr_SetText(r->faultLocLoop, "4");
  MVHdr_SetText(r->faultLocDist, "12.5");
  MVHdr_SetText(r->activeSetGroup, "2");
  MVHdr_SetText(r->srcType, "VKA701 1B");
  r->sampleRate = 1000;
  r->ttot = 1500;
  for (int i = 0; i < 2; ++i) {
    r->analogue[i].number = static_cast<short>(i + 1);
    MVHdr_SetText(r->analogue[i].id, i ? "UL2" : "IL1");
    r->analogue[i].prim = 400;
    r->analogue[i].sec = 1;
    r->digital[i].number = static_cast<short>(i + 1);
    MVHdr_SetText(r->digital[i].id, i ? "Trip" : "Start");
  }
  r->eventCount = 2;
  MVHdr_SetText(r->events[0], "00.120 Start");
  MVHdr_SetText(r->events[1], "00.180 Trip");
  return r;
}

TEST(HeaderFile, WrittenHeadersReadBackAndAreNeverReplaced) {
  MovanMachine machine;
  MVHdrRecord* r = SmallRecord();
  ASSERT_EQ(MVHdr_WriteHeaderFile(*r, "24063011.ZTH", 1), 1);
  EXPECT_FALSE(fs::exists(machine.unit() / "ZTH.TMP"));
  const std::string text = ReadFile(machine.unit() / "24063011.ZTH");
  EXPECT_NE(text.find("Time=30-06-24,23:59:58.007!"), std::string::npos) << text;
  EXPECT_NE(text.find("+Event!                       List of max 150 Events\n#1,00.120 Start!\n#2,00.180 Trip!\n"
                      "-Event!\n"),
            std::string::npos);
  EXPECT_EQ(machine.StatusTexts().back(), "      Uploaded Disturbance File:  24063011.ZTH");

  MVHdrRecord* back = MVHdr_ReadHeaderFile("24063011.ZTH");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->date[2], 24);
  EXPECT_EQ(back->millisecond, 7);
  EXPECT_STREQ(back->trig, "Trip L1");
  EXPECT_EQ(back->recording, 7);
  EXPECT_STREQ(back->faultLocLoop, "4");
  EXPECT_STREQ(back->faultLocDist, "12.5");
  EXPECT_EQ(back->ttot, 1500);
  EXPECT_EQ(back->analogueCount, 2);
  EXPECT_STREQ(back->analogue[1].id, "UL2");
  EXPECT_DOUBLE_EQ(back->analogue[0].prim, 400);
  EXPECT_EQ(back->digitalCount, 2);
  MVHdr_FreeHeader(back);

  // A second header for the same name stays in "ZTH.TMP"; the first is kept.
  MVHdr_SetText(r->trig, "Other");
  EXPECT_EQ(MVHdr_WriteHeaderFile(*r, "24063011.ZTH", 1), 0);
  EXPECT_EQ(ReadFile(machine.unit() / "24063011.ZTH"), text);
  EXPECT_NE(ReadFile(machine.unit() / "ZTH.TMP").find("Trig=Other!"), std::string::npos);
  MVHdr_FreeHeader(r);
}

// "ZTH.TMP" is the program's own work file in a unit folder that others
// may write in: what stands under its name and is no file is set aside
// (the event log says so), never written through or waited on, and the
// header is written.
TEST(HeaderFile, WhatStandsUnderTheWorkFilesNameIsSetAsideNotWrittenThrough) {
  MovanMachine machine;
  for (Planted kind : movan::testing::EveryPlanted()) {
    const std::string what = movan::testing::PlantedName(kind);
    PlantedWorkFile planted(kind, machine.unit() / "ZTH.TMP", machine.home());
    ASSERT_TRUE(planted.ok()) << planted.error();
    MVHdrRecord* r = SmallRecord();
    EXPECT_EQ(planted.RunAtOnce([&] { return MVHdr_WriteHeaderFile(*r, "P.ZTH", 1); }), 1) << what;
    MVHdr_FreeHeader(r);
    EXPECT_EQ(planted.Harm(), "") << what;
    // The header is a file of its own (read only then: a pipe would be waited on).
    const fs::path header = machine.unit() / "P.ZTH";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(header))) << what;
    if (fs::is_regular_file(fs::symlink_status(header))) {
      EXPECT_NE(ReadFile(header).find("Trig=Trip L1!"), std::string::npos) << what;
    }
    EXPECT_FALSE(fs::exists(machine.unit() / "ZTH.TMP")) << what;
    const std::string named = std::string("MVHdr_WriteHeaderFile: set aside ") + MovanMachine::kUnit +
                              "\\ZTH.TMP is " + movan::testing::PlantedNoun(kind) + ": ";
    bool said = false;
    for (const std::string& text : machine.EventTexts()) said = said || text.rfind(named, 0) == 0;
    EXPECT_TRUE(said) << what;
    fs::remove(machine.unit() / "P.ZTH");
  }
}

TEST(HeaderFile, TheShortLayoutShowsTheSettingGroupFromOne) {
  MovanMachine machine;
  MVRun().unitMode = 7;
  MVRun().unitAction = "AllDistE";
  const struct {
    const char* group;
    const char* shown;
  } cases[] = {{"0", "1"}, {"2", "3"}, {"3", "4"}, {"A", "A"}, {"", ""}};
  for (const auto& c : cases) {
    MVHdrRecord* r = SmallRecord();
    MVHdr_SetText(r->activeSetGroup, c.group);
    ASSERT_EQ(MVHdr_WriteHeaderFile(*r, "S.ZTH", 1), 1);
    const std::string text = ReadFile(machine.unit() / "S.ZTH");
    EXPECT_NE(text.find(std::string("ActiveSetGroup=") + c.shown + "!  "), std::string::npos) << c.group;
    EXPECT_NE(text.find("Time=30-06-24,"), std::string::npos);
    EXPECT_EQ(text.find("+AnalogueChannels"), std::string::npos);
    fs::remove(machine.unit() / "S.ZTH");
    MVHdr_FreeHeader(r);
  }
}

TEST(HeaderFile, AHeaderWithoutChannelsCannotBeRead) {
  MovanMachine machine;
  const std::string head = "Time=30-06-24,23:59:58.007!\nRecording=7!\n";
  const struct {
    const char* name;
    std::string text;
    bool readable;
    bool earlier = false;  // the earlier build reads headers with an empty channel section
  } cases[] = {
      {"A.ZTH", head + "+AnalogueChannels!\n-AnalogueChannels!\n+DigitalChannels!\n#1,id=S,Setting=1,\n"
                       "-DigitalChannels!\n", false},
      {"B.ZTH", head + "+AnalogueChannels!\n#1,id=I,InUse=1,\n-AnalogueChannels!\n", false},
      {"C.ZTH", head + "+AnalogueChannels!\n#1,id=I,InUse=1,\n-AnalogueChannels!\n+DigitalChannels!\n"
                       "#1,id=S,Setting=1,\n-DigitalChannels!\n", true},
      {"D.ZTH", head + "+AnalogueChannels!\n-AnalogueChannels!\n+DigitalChannels!\n#1,id=S,Setting=1,\n"
                       "-DigitalChannels!\n", true, true},
      {"E.ZTH", head + "+AnalogueChannels!\n#1,id=I,InUse=1,\n-AnalogueChannels!\n", true, true},
  };
  for (const auto& c : cases) {
    MVRun().earlierBuild = c.earlier;
    WriteFile(machine.unit() / c.name, c.text);
    MVHdrRecord* r = MVHdr_ReadHeaderFile(c.name);
    EXPECT_EQ(r != nullptr, c.readable) << c.name;
    MVHdr_FreeHeader(r);
  }
  MVRun().earlierBuild = false;
  EXPECT_EQ(MVHdr_ReadHeaderFile("MISSING.ZTH"), nullptr);
}

// Lines are read in pieces of up to 159 characters: what stands after the
// 159th character of a line is read as a line of its own, and a NUL
// character ends a line's text.
TEST(HeaderFile, LinesAreReadInPiecesOf159Characters) {
  MovanMachine machine;
  const std::string channels =
      "+AnalogueChannels!\n#1,id=I,InUse=1,Prim=400,\n-AnalogueChannels!\n"
      "+DigitalChannels!\n#1,id=S,Setting=1,\n-DigitalChannels!\n";
  // A comment that pushes the next key past the 159th character.
  const std::string pushed = "Trig=Trip L1!" + std::string(159 - 13, ' ') + "Recording=42!\n";
  // An analogue record whose last values stand past the 159th character.
  std::string record =
      "#1,id=I,InUse=1,Prim=400,Sec=1,Type=1,TrigL=0,Low=0,EnabL=0,TrigH=0,High=0,EnabH=0,Val=0,Res=1,prRMS=2.5";
  record += std::string(158 - record.size(), '0') + ",poRMS=3.5,prANG=1,poANG=9,\n";
  const struct {
    const char* name;
    std::string text;
    int recording;
    const char* trig;
    double prRms;
  } cases[] = {
      {"A.ZTH", "Time=30-06-24,23:59:58.007!\n" + pushed + channels, 42, "Trip L1", 0},
      {"B.ZTH", std::string("Trig=Trip\0L2!\nRecording=5!\n", 27) + channels, 5, "Trip", 0},
      // poRMS, prANG and poANG stand past the 159th character: not read.
      {"C.ZTH", "Recording=6!\n+AnalogueChannels!\n" + record + "-AnalogueChannels!\n" +
                    "+DigitalChannels!\n#1,id=S,Setting=1,\n-DigitalChannels", 6, "", 2.5},
      {"D.ZTH", "Recording=8\r\n" + channels, 8, "", 0},
  };
  for (const auto& c : cases) {
    WriteFile(machine.unit() / c.name, c.text);
    MVHdrRecord* r = MVHdr_ReadHeaderFile(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->recording, c.recording) << c.name;
    EXPECT_STREQ(r->trig, c.trig) << c.name;
    EXPECT_DOUBLE_EQ(r->analogue[0].prRms, c.prRms) << c.name;
    EXPECT_DOUBLE_EQ(r->analogue[0].poRms, 0) << c.name;
    EXPECT_DOUBLE_EQ(r->analogue[0].poAng, 0) << c.name;
    EXPECT_DOUBLE_EQ(r->analogue[0].prim, 400) << c.name;
    MVHdr_FreeHeader(r);
  }
}

// The time stamp is read as the C library's scanf reads
// "%hd-%hd-%hd,%hd:%hd:%hd.%hd": blanks before a number, signs, numbers
// past a short's or a long's range, and the numbers before the first gap.
TEST(HeaderFile, TheTimeStampIsReadAsScanfReadsIt) {
  MovanMachine machine;
  const char* stamps[] = {
      "30-06-24,23:59:58.007", " 1- 2-\t3, 4: 5: 6.\v7", "+1-+2-3,4:5:6.7", "-1--2-3,-4:5:6.-7",
      "70000-65536-32768,-32769:99999:1:2", "99999999999999999999-9223372036854775807-9223372036854775808,"
      "-9223372036854775808:-9223372036854775809:-99999999999999999999.123456789012345678901",
      "30-06-24", "30-06-24,23", "30 -06-24,1:2:3.4", "30-06-24;23:59:58.007", "30-x-24,1:2:3.4", "-",
      "+-3", "", "30-06-24,23:59:58.007xyz", "30-06-24,23:59:58.", "0030-0006-0024,0:0:0.000"};
  const std::string rest = "+AnalogueChannels!\n#1,id=I,\n-AnalogueChannels!\n+DigitalChannels!\n#1,id=S,\n"
                           "-DigitalChannels!\n";
  for (const char* stamp : stamps) {
    short d[7] = {};
    std::sscanf(stamp, "%hd-%hd-%hd,%hd:%hd:%hd.%hd", &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]);
    WriteFile(machine.unit() / "T.ZTH", std::string("Time=") + stamp + "!\n" + rest);
    MVHdrRecord* r = MVHdr_ReadHeaderFile("T.ZTH");
    ASSERT_NE(r, nullptr) << stamp;
    const short read[7] = {r->date[0], r->date[1], r->date[2], r->hour, r->minute, r->second, r->millisecond};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(read[i], d[i]) << stamp << " number " << i;
    MVHdr_FreeHeader(r);
  }
}

// Headers read from a terminal of each layout equal the golden files.
TEST(HeaderFile, UploadedHeadersEqualTheGoldenFiles) {
  MovanMachine machine;
  SimulatorRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  ASSERT_TRUE(rig.OpenPort());
  MVRun().winDelayDirect = 150;
  const struct {
    const char* golden;
    int state;
    const char* type;
    const char* action;
  } cases[] = {
      {"header/tests/golden/state1_full.ZTH", 1, "VKA701 1B", ""},
      {"header/tests/golden/state1_short.ZTH", 1, "VKA701 1B", "SelDistE"},
      {"header/tests/golden/state3_full.ZTH", 3, "VKx700", ""},
      {"header/tests/golden/state4_full.ZTH", 4, "VKB721", ""},
      {"header/tests/golden/state0_full.ZTH", 0, "DOLV/PEKA 3A", ""},
  };
  for (const auto& c : cases) {
    MVRun().unitMode = 0;
    ASSERT_TRUE(rig.Script(std::string("terminal 5 state ") + std::to_string(c.state) + " type " + c.type +
                           "\nterminal 5 defaults\n"
                           "recording 5 7 date 24-06-30 time 23.59.58.999 seq 11 testtrig 1 trig Trip L1\n"
                           "recpoint 5 7 1V117 1\nrecevent 5 7 00.120 Start\nrecevent 5 7 00.180 Trip\n"
                           "point 5 7I575 1\npoint 5 3V21 2p1\npoint 5 10V10 2\npoint 5 0V205 1.25\n"
                           "point 5 61M101 1200,3.5,2.25,1,0\n"))
        << rig.error();
    std::vector<MVTmlRecord> list = MVTml_ListRecordings();
    ASSERT_EQ(list.size(), 2u) << c.golden;
    if (*c.action) {
      MVRun().unitMode = 7;
      MVRun().unitAction = c.action;
      MVRun().unitFile = "7";
    }
    ASSERT_EQ(MVTml_ReadHeaderValues(list[0]), 1) << c.golden;
    EXPECT_TRUE(MatchesGolden(c.golden, ReadFile(machine.unit() / list[0].fileName)));
    fs::remove(machine.unit() / list[0].fileName);
  }
}

}  // namespace
