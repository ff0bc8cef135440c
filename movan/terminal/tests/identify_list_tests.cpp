// Identification of the terminal type and the walk over its list of
// recordings, against the suite's relay simulator over the rig: the type
// table, the recorder type and its request kind, the list's end and repeat
// rules, the single-recording mode, and the request bytes of each state
// against golden traces.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/link/qrb_client.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/tests/golden_files.h"
#include "movan/terminal/tests/terminal_line_test.h"

namespace {

using movan::testing::MatchesGolden;
using movan::testing::TerminalLineTest;
using movan::testing::TraceText;

class Terminal : public TerminalLineTest {
 protected:
  void Script(const std::string& script) { ASSERT_TRUE(rig_.Script(script)) << rig_.error(); }
};

TEST_F(Terminal, TypeTextAndRecorderTypeGiveTheState) {
  const struct {
    const char* type;
    const char* recorder;
    int result, state;
  } cases[] = {
      {"DOLV/PEKA 3A", "", 1, 0},
      {"VKA701 1B", "", 1, 1},
      {"VKE761 1B", "", 1, 2},
      {"VKx700", "", 1, 3},
      {"VKB721", "", 1, 4},
      {"67I", "", 1, 5},
      {"VKF721", "", 1, 5},
      {"VKx700", "KALMIT 1A", 1, 1},   // a recorder type decides over the type text
      {"VKA701 1B", "KALMIT 5A", 1, 5},
      {"VKA 100 3A", "", 0, -1},      // contains "VK" but is refused
      {"VKH 100", "", 0, -1},
      {"VKZ999", "", 0, -1},          // a VK text of no state
      {"VKx700", "KALMIT 9A", 0, -1},
      {"QRX 17", "", 0, -1},
  };
  for (const auto& c : cases) {
    Script(std::string("terminal 5 state 1 type ") + c.type + "\nterminal 5 recorder " + c.recorder);
    EXPECT_EQ(MVTml_Identify(), c.result) << c.type << " / " << c.recorder;
    EXPECT_EQ(MVTml_GetState(), c.state) << c.type << " / " << c.recorder;
  }
  // The layout numbers of the DOLV/PEKA recorder and of the other terminals.
  Script("terminal 5 state 1 type DOLV/PEKA 3A");
  ASSERT_EQ(MVTml_Identify(), 1);
  EXPECT_EQ(MVTml_GetFamily(), 0);
  EXPECT_EQ(MVTml_GetLayout(7), 16);
  EXPECT_EQ(MVTml_GetLayout(15), 106);
  Script("terminal 5 state 1 type VKB721");
  ASSERT_EQ(MVTml_Identify(), 1);
  EXPECT_EQ(MVTml_GetFamily(), 1);
  EXPECT_EQ(MVTml_GetLayout(7), 48);
  EXPECT_EQ(MVTml_GetLayout(2), 0);
  EXPECT_EQ(MVTml_GetLayout(11), 100);
  // Refused types leave their status line.
  bool seen = false;
  for (const std::string& line : machine_.StatusTexts()) seen |= line.find("Terminal Type not supported") != std::string::npos;
  EXPECT_TRUE(seen);
}

// The earlier build knows only "VK" types: "67I" is refused, and "67I" in a
// VK text gives no state; the KALMIT 5A recorder still gives state 5.
TEST_F(Terminal, EarlierBuildRefuses67I) {
  MVRun().earlierBuild = true;
  const struct {
    const char* type;
    const char* recorder;
    int result, state;
  } cases[] = {
      {"67I", "", 0, -1},
      {"VKZ 67I", "", 0, -1},
      {"VKZ 63I", "", 0, -1},
      {"VKF721", "", 1, 5},
      {"VKA771", "", 1, 5},
      {"VKZ 65I", "KALMIT 5A", 1, 5},
      {"VKA701 1B", "", 1, 1},
  };
  for (const auto& c : cases) {
    Script(std::string("terminal 5 state 1 type ") + c.type + "\nterminal 5 recorder " + c.recorder);
    EXPECT_EQ(MVTml_Identify(), c.result) << c.type << " / " << c.recorder;
    EXPECT_EQ(MVTml_GetState(), c.state) << c.type << " / " << c.recorder;
  }
  MVRun().earlierBuild = false;
}

TEST_F(Terminal, RequestKind5IsTheKalmit5ARecorders) {
  const struct {
    const char* recorder;
    bool kind5;
  } cases[] = {{"KALMIT 5A", true}, {"", false}, {"KALMIT 4A", false}};
  for (const auto& c : cases) {
    Script(std::string("terminal 5 state 5 type VKF721\nterminal 5 recorder ") + c.recorder);
    ASSERT_EQ(MVTml_Identify(), 1) << c.recorder;
    EXPECT_EQ(MVTml_SupportsRequestKind5(), c.kind5) << c.recorder;
  }
}

TEST_F(Terminal, ASilentTerminalIsGivenUpAfterTwoAttempts) {
  Script("terminal 5 state 1 type VKA701 1B\nsilent 5 on");
  EXPECT_EQ(MVTml_Identify(), 0);
  EXPECT_EQ(MVQrb_GetError(), 1);
  EXPECT_EQ(rig_.TakeRequests().size(), 2u);
}

TEST_F(Terminal, ListsTwoRecordsPerRecording) {
  Script("terminal 5 state 1 type VKA701 1B\n"
         "recording 5 12 date 24-03-15 time 10.20.30.123 seq 1 testtrig 0 trig Start\n"
         "recording 5 13 date 24-03-16 time 11;00-00.000 seq 125 testtrig 1 trig Trip\n"
         "point 5 1V121 1\npoint 5 61V2 V1.23456789\npoint 5 61V3 R2.0.1\npoint 5 60V1 1\n");
  const std::vector<MVTmlRecord> list = MVTml_ListRecordings();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(MVTml_GetRecordCount(), 4);
  EXPECT_EQ(list[0].fileName, "24031501.ZTH");
  EXPECT_EQ(list[0].kind, kMVKindHeaderValues);
  EXPECT_EQ(list[1].fileName, "24031501.ZTX");
  EXPECT_EQ(list[1].kind, kMVKindRecordingFile);
  EXPECT_EQ(list[1].setName, "240315001");
  EXPECT_EQ(list[0].time, "10:20:30:123");
  EXPECT_EQ(list[0].text, "Start");
  EXPECT_EQ(list[0].number, 12);
  EXPECT_EQ(list[0].version1, "V1.23456");
  EXPECT_EQ(list[0].version2, "R2.0.");
  EXPECT_EQ(list[2].fileName, "240316C5.ZTH");  // sequence 125 as its channel field
  EXPECT_EQ(list[2].time, "11:00:00:000");
  EXPECT_EQ(list[2].value, 1);
  // "60V1" reading 1: message 227.
  EXPECT_EQ(machine_.EventTexts(), std::vector<std::string>{"The terminal's disturbance list changed during the upload"});
}

TEST_F(Terminal, StateFiveListsConfigurationAndDataFiles) {
  Script("terminal 5 state 5 type VKA771\nrecording 5 4 date 24-05-06 time 07.08.09.010 seq 3 testtrig 0\n");
  const std::vector<MVTmlRecord> list = MVTml_ListRecordings();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fileName, "24050603.CFG");
  EXPECT_EQ(list[0].kind, kMVKindConfigFile);
  EXPECT_EQ(list[1].fileName, "24050603.DAT");
  EXPECT_EQ(list[1].kind, kMVKindDataFile);
}

TEST_F(Terminal, ListEndsAtTheEndEntryAndAtARepeatedEntry) {
  Script("terminal 5 state 3 type VKx700\nterminal 5 defaults\nrecording 5 1 date 00-00-00 time 00.00.00.000 seq 1 testtrig 0\n"
         "point 5 60V1 0\n");
  EXPECT_TRUE(MVTml_ListRecordings().empty());
  EXPECT_EQ(MVQrb_GetError(), 0);

  Script("terminal 5 state 3 type VKx700\nterminal 5 defaults\n"
         "recording 5 1 date 24-01-01 time 00.00.00.000 seq 1 testtrig 0\n"
         "recording 5 2 date 24-01-02 time 00.00.00.000 seq 2 testtrig 0\n"
         "terminal 5 fault repeatentry 1\n");
  EXPECT_EQ(MVTml_ListRecordings().size(), 2u);  // the repeat of 1 ends the list
}

TEST_F(Terminal, TheSingleRecordingModeSelectsOnlyAPlainRecordingNumber) {
  Script("terminal 5 state 1 type VKA701 1B\nterminal 5 defaults\n"
         "recording 5 12 date 24-03-15 time 10.20.30.123 seq 1 testtrig 0\n"
         "recording 5 13 date 24-03-16 time 11.00.00.000 seq 2 testtrig 1\n");
  MVRun().unitMode = 7;
  MVRun().unitAction = "SelDistH";
  MVRun().unitFile = "13";
  std::vector<MVTmlRecord> list = MVTml_ListRecordings();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].number, 13);
  bool selected = false, stepped = false;
  for (const std::string& line : rig_.TakeRequests()) {
    selected |= line.rfind(">5W0M29:13:", 0) == 0;
    stepped |= line.rfind(">5W0V18:", 0) == 0;
  }
  EXPECT_TRUE(selected);
  EXPECT_FALSE(stepped);

  // A field that is no plain number never reaches the relay.
  for (const char* field : {"13:0V20", "1 3", "", "999999", "-4"}) {
    MVRun().unitFile = field;
    EXPECT_TRUE(MVTml_ListRecordings().empty()) << field;
    EXPECT_EQ(MVQrb_GetError(), 1) << field;
    for (const std::string& line : rig_.TakeRequests()) EXPECT_EQ(line.find("0M29"), std::string::npos) << line;
  }
}

// The request bytes of identification, list walk and (states 0 to 4) the
// header read of the first recording, for each state.
TEST_F(Terminal, RequestBytesOfEachStateEqualTheGoldenTraces) {
  const struct {
    int state;
    const char* type;
  } cases[] = {{0, "DOLV/PEKA 3A"}, {1, "VKA701 1B"}, {2, "VKA731 1A"},
               {3, "VKx700"},       {4, "VKB721"},    {5, "VKF721"}};
  for (const auto& c : cases) {
    Script("norules 5\nterminal 5 state " + std::to_string(c.state) + " type " + c.type +
           "\nterminal 5 defaults\n"
           "recording 5 7 date 24-06-30 time 23.59.58.999 seq 11 testtrig 0 trig Trip L1\n"
           "recpoint 5 7 1V117 1\nrecevent 5 7 00.120 Start\nrecevent 5 7 00.180 Trip\n"
           "point 5 7I575 1\npoint 5 7I580 0\npoint 5 3V21 2p4x\npoint 5 10V10 2\n");
    rig_.TakeRequests();
    const std::vector<MVTmlRecord> list = MVTml_ListRecordings();
    ASSERT_EQ(list.size(), 2u) << c.state;
    if (c.state != 5) { EXPECT_EQ(MVTml_ReadHeaderValues(list[0]), 1) << c.state; }
    EXPECT_TRUE(MatchesGolden("terminal/tests/golden/state" + std::to_string(c.state) + ".trace",
                              TraceText(rig_.TakeRequests())));
    std::filesystem::remove(list[0].fileName);
  }
}

}  // namespace
