// The header values of a recording read from the suite's relay simulator:
// conversions by terminal state, the setting group write, events, the empty
// analogue compound value and the files-wanted switch of the unit, the
// entry check, and the result that is the header writer's.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/link/qrb_client.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/terminal/tests/terminal_line_test.h"
#include "platform/testing/test_files.h"

namespace {

using movan::testing::TerminalLineTest;
using tqv::testing::ReadFile;
namespace fs = std::filesystem;

class HeaderValues : public TerminalLineTest {
 protected:
  // A terminal with recording 7 and the extra script, listed.
  std::vector<MVTmlRecord> Terminal(int state, const std::string& type, const std::string& more) {
    return ListedAfter("norules 5\nterminal 5 state " + std::to_string(state) + " type " + type +
                       "\nterminal 5 defaults\n"
                       "recording 5 7 date 24-06-30 time 23.59.58.999 seq 11 testtrig 0 trig Trip\n"
                       "point 5 7I575 1\n" +
                       more);
  }
  // The header of the list's first record, read and then removed.
  std::string Header(const std::vector<MVTmlRecord>& list, int expect = 1) {
    if (list.empty()) return {};
    EXPECT_EQ(MVTml_ReadHeaderValues(list[0]), expect);
    std::string text = ReadFile(machine_.unit() / list[0].fileName);
    fs::remove(machine_.unit() / list[0].fileName);
    return text;
  }
  bool Sent(const std::vector<std::string>& requests, const std::string& start) {
    for (const std::string& line : requests) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(HeaderValues, ValuesAreConvertedByTheTerminalState) {
  const struct {
    int state;
    const char* type;
    const char* points;
    std::vector<std::string> lines;
  } cases[] = {
      {1, "VKA701 1B", "point 5 49S29 1\npoint 5 54V1 3\n", {"CT-Earth=0!", "TimeSync=2!", "ThreePhase=1!"}},
      {2, "VKA717 1A", "point 5 49S29 0\npoint 5 54V1 2\n", {"CT-Earth=1!", "TimeSync=1!", "ThreePhase=0!"}},
      {3, "VKx700", "point 5 49S29 2\npoint 5 54V2 1\npoint 5 3V21 2p4\n",
       {"CT-Earth=2!", "TimeSync=1!", "ThreePhase=0!"}},
      {3, "VKx700", "point 5 3V21 2p5\npoint 5 61O31 1.5\npoint 5 61O7 1500\n",
       {"ThreePhase=1!", "tpreset=1500!", "ttot=1500!"}},
      {4, "VKB721", "point 5 18S447 3\npoint 5 54V1 0\n",
       {"CT-Earth=0!", "TimeSync=0!", "ThreePhase=1!", "FaultLocDist=-1!", "LineLength=-1!"}},
      {4, "VKB721", "point 5 18S447 -3\n", {"CT-Earth=-3!"}},
      {0, "DOLV/PEKA 3A", "point 5 0S13 0.25\n", {"FaultLocInst=-1!", "FaultLocDir=-1!", "tpreset=250!"}},
  };
  for (const auto& c : cases) {
    const std::string text = Header(Terminal(c.state, c.type, c.points));
    for (const std::string& line : c.lines) EXPECT_NE(text.find("\n" + line), std::string::npos) << c.type << " " << line;
  }
}

// Times the relay gives in seconds with their milliseconds are written as
// those milliseconds, whatever the text's nearest binary real: a part of a
// millisecond is cut off, none is lost to the conversion.
TEST_F(HeaderValues, TimesInSecondsKeepTheirMilliseconds) {
  const struct {
    const char* seconds;
    const char* milliseconds;
  } cases[] = {
      {"1.001", "1001"}, {"4.035", "4035"}, {"0.0019", "1"}, {"2.3", "2300"}, {"-1.001", "-1001"}, {"0.5999", "599"},
  };
  for (const auto& c : cases) {
    const std::string s = c.seconds;
    const std::string text =
        Header(Terminal(3, "VKx700", "point 5 61O31 " + s + "\npoint 5 61O32 " + s + "\npoint 5 61O33 " + s + "\n"));
    for (const char* key : {"tpreset=", "tp1=", "tlim="}) {
      EXPECT_NE(text.find("\n" + std::string(key) + c.milliseconds + "!"), std::string::npos) << key << s;
    }
  }
}

TEST_F(HeaderValues, OnlyGroupsZeroToThreeAreWrittenBack) {
  const struct {
    int state;
    const char* type;
    const char* group;
    const char* write;  // null: no group write
  } cases[] = {
      {1, "VKA701 1B", "0", ">5W10V35:0:"}, {3, "VKx700", "2", ">5W10V37:2:"}, {1, "VKA701 1B", "3", ">5W10V38:3:"},
      {1, "VKA701 1B", "5", nullptr},       {1, "VKA701 1B", "A", nullptr},   {4, "VKB721", "2", nullptr},
  };
  for (const auto& c : cases) {
    auto list = Terminal(c.state, c.type, std::string("point 5 10V10 ") + c.group + "\n");
    Header(list);
    const auto requests = rig_.TakeRequests();
    EXPECT_EQ(Sent(requests, ">5W10V3"), c.write != nullptr) << c.group;
    if (c.write) { EXPECT_TRUE(Sent(requests, c.write)) << c.write; }
  }
}

TEST_F(HeaderValues, EventsStopAtAnEmptyTextAndAfter150) {
  std::string events = "recpoint 5 7 1V117 1\n";
  for (int i = 1; i <= 160; ++i) events += "recevent 5 7 E" + std::to_string(i) + "\n";
  std::string text = Header(Terminal(1, "VKA701 1B", events));
  EXPECT_NE(text.find("\n#150,E150!\n-Event!"), std::string::npos);
  EXPECT_FALSE(Sent(rig_.TakeRequests(), ">5R62M151:"));

  text = Header(Terminal(1, "VKA701 1B", "recpoint 5 7 1V117 1\nrecevent 5 7 First\nrecevent 5 7 Second\n"));
  EXPECT_NE(text.find("#1,First!\n#2,Second!\n-Event!"), std::string::npos);
  const auto requests = rig_.TakeRequests();
  EXPECT_TRUE(Sent(requests, ">5R62M3:"));
  EXPECT_FALSE(Sent(requests, ">5R62M4:"));
}

// An empty analogue compound value: that channel's RMS values are read one
// by one and this unit's files are not fetched; the next unit's are.
TEST_F(HeaderValues, AnEmptyCompoundValueStopsTheFilesOfThisUnitOnly) {
  auto list = Terminal(1, "VKA701 1B",
                       "point 5 61M101\npoint 5 61V31 17\npoint 5 61V51 19\nrecfile 5 7 random 300 4\n");
  const std::string text = Header(list);
  EXPECT_NE(text.find("\n#1,id="), std::string::npos);
  EXPECT_NE(text.find("Val=0,"), std::string::npos);
  EXPECT_NE(text.find("prRMS=17.000,poRMS=19.000,"), std::string::npos) << text.substr(0, 3000);
  const auto requests = rig_.TakeRequests();
  EXPECT_TRUE(Sent(requests, ">5R61V31:"));
  EXPECT_TRUE(Sent(requests, ">5R61V32:"));  // the angles as usual
  EXPECT_FALSE(MVTml_FilesWanted());
  EXPECT_EQ(MVTml_UploadFile(list[1]), 1);
  EXPECT_FALSE(fs::exists(machine_.unit() / list[1].fileName));

  // The next unit: its files are wanted again.
  list = Terminal(1, "VKA701 1B", "recfile 5 7 random 300 4\n");
  EXPECT_TRUE(MVTml_FilesWanted());
  EXPECT_EQ(MVTml_UploadFile(list[1]), 1);
  EXPECT_TRUE(fs::exists(machine_.unit() / list[1].fileName));
}

TEST_F(HeaderValues, FailuresGiveZeroAndNoHeader) {
  // A read that ends in "-99".
  MVRun().nofnac = 3;
  auto list = Terminal(1, "VKA701 1B", "rule 5 read 49S29 nak 1\n");
  EXPECT_EQ(Header(list, 0), "");
  EXPECT_EQ(MVQrb_GetError(), 1);
  MVRun().nofnac = 20;

  // An entry that is not the recording: three reads, message 205.
  list = Terminal(1, "VKA701 1B", "");
  ASSERT_TRUE(rig_.Script("rule 5 read 61O1 data 8"));
  EXPECT_EQ(Header(list, 0), "");
  size_t entryReads = 0;
  for (const std::string& line : rig_.TakeRequests()) entryReads += line.rfind(">5R61O1:", 0) == 0;
  EXPECT_EQ(entryReads, 3u);
  ASSERT_FALSE(machine_.EventTexts().empty());
  EXPECT_EQ(machine_.EventTexts().back(), "The terminal's disturbance entry does not match the recording number");

  // The header file is there already: the writer's 0 is the result, and the
  // recording is not reported as uploaded.
  list = Terminal(1, "VKA701 1B", "");
  tqv::testing::WriteFile(machine_.unit() / list[0].fileName, "kept");
  EXPECT_EQ(MVTml_ReadHeaderValues(list[0]), 0);
  EXPECT_EQ(ReadFile(machine_.unit() / list[0].fileName), "kept");
  for (const std::string& line : machine_.StatusTexts()) EXPECT_EQ(line.find("Uploaded Disturbance File"), std::string::npos);
}

}  // namespace
