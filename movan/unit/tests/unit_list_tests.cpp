// Pure pieces of the unit area: keys of file names, the information
// handling table and list classes, the fixed columns of the unit list and
// the station overview, Tml.txt, the local listing and COMTRADE times; a
// link, a pipe or a folder under a list file's name is neither written
// through nor waited on.
#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/planted_work_file.h"
#include "movan/tests/project_fixture.h"
#include "movan/tree/tree.h"
#include "movan/unit/entry_times.h"
#include "movan/unit/unit.h"
#include "movan/unit/unit_list.h"
#include "platform/text/numbers.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::Planted;
using movan::testing::PlantedWorkFile;
using movan::testing::WriteText;

TEST(MovanUnitKeys, KeyOfAFileName) {
  const struct {
    const char* name;
    short kind;
    const char* key;
  } cases[] = {
      {"24063011.ZTH", 2, "240630011"},
      {"240630A5.ZTX", 1, "240630105"},  // "A" stands for 10 tens
      {"240630B0.ZTX", 1, "240630110"},
      {"240630_X_17.CFG", 9, "240630017"},  // padded as the remote list pads it
      {"240630_X_5.DAT", 11, "240630005"},
      {"240630_X_123.CFG", 9, "240630123"},
      {"240630_X_1234.CFG", 9, "2406301234"},
      {"240630_X_7B.CFG", 9, "2406307B"},
      {"240630_X.DAT", 11, "240630999"},
      {"R040305.012", 3, "040305012"},
      {"SOMECFG.CFG", 9, "SOMECFG"},
      {"K12A34.KLF", 4, "1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(MVUnit_KeyOfName(c.name, c.kind), c.key) << c.name;
}

TEST(MovanUnitKinds, InformationHandlingDecidesKindsAndListClasses) {
  const struct {
    short kind;
    std::set<int> handled;
  } table[] = {
      {5, {3, 4, 5, 6, 9, 11}},       {6, {1, 2, 3, 4, 5, 6, 9, 10, 11}}, {7, {3, 4, 5, 6}},
      {8, {3, 4, 5, 6, 7, 8}},        {10, {1, 2, 3, 4, 5, 6, 7, 8, 11}}, {12, {3, 4, 5, 6, 7, 8, 11}},
  };
  for (const auto& t : table) {
    for (int code = 0; code <= 12; ++code)
      EXPECT_EQ(MVUnit_KindHandled(t.kind, code), t.handled.count(code) == 1) << t.kind << " " << code;
  }
  EXPECT_FALSE(MVUnit_KindHandled(6, 7));  // terminal disturbances are not handled at 7, zipped ones are
  EXPECT_TRUE(MVUnit_KindHandled(10, 7));
  const struct {
    short kind;
    int code, listClass;
  } classes[] = {{6, 2, 1}, {6, 4, 1}, {6, 5, 2}, {6, 6, 3}, {6, 9, 4}, {6, 11, 5}, {6, 3, 0}, {10, 6, 3},
                 {7, 4, 1}, {7, 5, 2},  {7, 6, 3},  {7, 3, 0},  {8, 5, 3},  {8, 7, 0},  {5, 4, 0}, {12, 4, 0}};
  for (const auto& c : classes) EXPECT_EQ(MVUnit_ListClass(c.kind, c.code), c.listClass) << c.kind << " " << c.code;
}

TEST(MovanUnitList, LinesHaveFixedColumns) {
  MVUnitListLine l;
  l.date = "240630";
  l.number = 11;
  l.ownNumber = 7;
  l.local = "RH    ";
  l.remote = "RH    ";
  l.markNew = true;
  l.time = "23:59:58.999";
  l.trigger = "Trip L1";
  l.faultDistance = "12.5";
  l.faultLoop = "1";
  l.fileName = "24063011.ZTH";
  const std::string line = MVUnitList_Format(l);
  //                      0         1         2         3         4         5         6         7
  //                      0123456789012345678901234567890123456789012345678901234567890123456789012345
  EXPECT_EQ(line, "240630    011 7    RH       RH     N 23:59:58.999 Trip L1       12.5    1  24063011.ZTH\n");
  EXPECT_EQ(MVUnitList_FormatOverview("Bay 1", "Relay 1", 4, 2, 1),
            "Bay 1                          Relay 1                         "
            "  4      2  1\n");
}

// The list's numbers, dates and times are written as printf writes them.
TEST(MovanUnitList, NumbersDatesAndTimesAsPrintfWritesThem) {
  const int values[] = {0, 5, 9, 10, 99, 100, 999, 1000, 123456, -1, -5, -10, -99, -100, -1000, INT_MAX, INT_MIN};
  for (int v : values) {
    EXPECT_EQ(MVEntry_ZeroPadded(v, 2), tqv::text::Format("%02d", v)) << v;
    EXPECT_EQ(MVEntry_ZeroPadded(v, 3), tqv::text::Format("%03d", v)) << v;
    EXPECT_EQ(MVEntry_DateText(v, 6, -v), tqv::text::Format("%02d%02d%02d", v, 6, -v)) << v;
    EXPECT_EQ(MVEntry_TimeText(v, 7, 59, v), tqv::text::Format("%02d:%02d:%02d.%03d", v, 7, 59, v)) << v;
  }
}

// The list files are the program's own, in folders of the project that
// others may write in: what stands under their names and is no file is set
// aside (the event log says so), never written through or waited on - when
// the lists are made, and when a unit's lines or the overview go into them
// later in the station's poll.
TEST(MovanUnitList, WhatStandsUnderAListsNameIsSetAsideNotWrittenThrough) {
  MVEntry entry;
  entry.fileName = "24063011.ZTX";
  entry.key = "240630011";
  entry.kind = 1;
  entry.date = "240630";
  entry.time = "23:59:58.999";
  const std::vector<std::function<void()>> steps = {
      [] { EXPECT_EQ(MVUnitList_CreateFiles(), 1); },
      [&] { MVUnitList_WriteUnit({entry}, false); },
      [&] { MVUnitList_WriteOverview({entry}, {}); },
  };
  const struct {
    const char* name;
    size_t step;  // the step before which it is put there
    const char* caller;
  } cases[] = {
      {"MVN-DATA.TMP", 0, "MVUnitList_CreateFiles"}, {"MVN-REF.TMP", 0, "MVUnitList_CreateFiles"},
      {"MVN-DATA.TMP", 1, "MVUnitList_WriteUnit"},   {"MVN-REF.TMP", 1, "MVUnitList_WriteUnit"},
      {"MVN-DATA.TMP", 2, "MVUnitList_WriteOverview"}, {"MVN-REF.TMP", 2, "MVUnitList_WriteOverview"},
  };
  for (const auto& c : cases) {
    for (Planted kind : movan::testing::EveryPlanted()) {
      const std::string what = c.name + std::string(" before ") + c.caller + ": " + movan::testing::PlantedName(kind);
      MovanMachine machine;
      for (size_t i = 0; i < c.step; ++i) steps[i]();
      PlantedWorkFile planted(kind, machine.unit() / c.name, machine.home());
      ASSERT_TRUE(planted.ok()) << planted.error();
      planted.RunAtOnce([&] {
        for (size_t i = c.step; i < steps.size(); ++i) steps[i]();
        return 0;
      });
      MVUnitList_Close();
      EXPECT_EQ(planted.Harm(), "") << what;
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(machine.unit() / c.name))) << what;
      const std::string named = std::string(c.caller) + ": set aside " + MovanMachine::kUnit + "\\" + c.name +
                                " is " + movan::testing::PlantedNoun(kind) + ": ";
      bool said = false;
      for (const std::string& text : machine.EventTexts()) said = said || text.rfind(named, 0) == 0;
      EXPECT_TRUE(said) << what;
    }
  }
}

TEST(MovanUnitSetup, TmlFileAndKeyValues) {
  MovanMachine machine;
  const struct {
    const char* text;
    const char* protocol;
    const char* ftp;
  } cases[] = {
      {"Protocol= QRB\nFTP=1\n", "QRB", "1"},
      {"FTP=1\nProtocol=IEC 61850\n", "IEC 61850", "0"},  // FTP above the protocol line is not looked for
      {"Kalmit=5\n", "QRB", "0"},
  };
  for (const auto& c : cases) {
    WriteText(machine.unit() / "Tml.txt", c.text);
    MVRun().protocol = "QRB";
    MVRun().ftp = "0";
    ASSERT_EQ(MVUnit_ReadTmlFile(), 1);
    EXPECT_EQ(MVRun().protocol, c.protocol) << c.text;
    EXPECT_EQ(MVRun().ftp, c.ftp) << c.text;
  }
  EXPECT_EQ(MVRun().kalmit, "5");
  std::string value = "kept";
  EXPECT_EQ(MVFile_ReadKeyValue("Tml.txt", "ServerName=", value), 1);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(MVFile_ReadKeyValue("None.txt", "Kalmit=", value), 0);
}

TEST(MovanLocalFiles, ListedByKindAndKeyHighestFirst) {
  MovanMachine machine;
  const auto u = machine.unit();
  WriteText(u / "24063011.ZTH", "");
  WriteText(u / "24063011.ZTX", "");
  WriteText(u / "24070102.ZTX", "");
  WriteText(u / "DIST.DAT", "S9030000FC\n");
  WriteText(u / "Dist.dat", "S9030000FC\n");  // left out in any case
  WriteText(u / "R250101.dat", "");             // a DOLV name and a data file
  WriteText(u / "230101_A_5.CFG",
            "Station,REC,1999\n2,1A,1D\n1,IA,,,A,1,0,0,-1,1,1,1,P\n1,D1,,,0\n50\n1\n1000,10\n"
            "01/02/2023,10:00:00.000000\n01/02/2023,10:00:01.250000\nASCII\n");
  WriteText(u / "230101_A_5.hdr", "Time=x!\nTrig=Start L2!\nRecording=5!\nFaultLocLoop=2!\nFaultLocDist=33.0!\n");
  const std::vector<MVEntry> list = MVUnit_ListLocalFiles();
  std::vector<std::string> names;
  for (const MVEntry& e : list) names.push_back(e.fileName + ":" + std::to_string(e.kind) + ":" + e.key);
  EXPECT_EQ(names, (std::vector<std::string>{"R250101.dat:11:R250101", "R250101.dat:3:250101",
                                             "24070102.ZTX:1:240701002", "24063011.ZTX:1:240630011",
                                             "24063011.ZTH:2:240630011", "230101_A_5.CFG:9:230101005"}));
  MVEntry e;
  ASSERT_TRUE(MVUnit_ReadComtradeTimes("230101_A_5.CFG", e));
  EXPECT_EQ(e.date, "230201");  // day first with a revision year
  EXPECT_EQ(e.time, "10:00:01.250");
  EXPECT_EQ(e.trigger, "Start L2");
  EXPECT_EQ(e.recordNumber, 5);
  EXPECT_EQ(e.faultLoop, "2");
  EXPECT_EQ(e.faultDistance, "33.0");
  WriteText(u / "X.CFG", "Station,REC\n2,1A,1D\na\nb\n50\n1\n1000,10\n01/02/2023,10:00:00.000000\n"
                         "01/02/2023,10:00:01.250000\nASCII\n");
  ASSERT_TRUE(MVUnit_ReadComtradeTimes("X.CFG", e));
  EXPECT_EQ(e.date, "230102");  // month first without one
}

}  // namespace
