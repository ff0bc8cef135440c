// The simulator's relay terminals: identification, the list of recordings,
// recording files in blocks, zipped recordings in packets, events, and the
// scripted faults, answered as the upload program's Parts describe the relay.
#include <string>

#include <gtest/gtest.h>

#include "tools/qrbsim/sim_script.h"
#include "tools/qrbsim/simulator.h"
#include "tools/qrbsim/terminal_model.h"
#include "tools/qrbsim/terminal_script.h"

namespace qrbsim {
namespace {

class TerminalSim {
 public:
  explicit TerminalSim(const char* script) {
    std::string error;
    EXPECT_TRUE(RunScript(s_, script, &error)) << error;
  }
  // The reply to a request sent with the checksum field "XX".
  std::string Ask(const std::string& request) {
    auto r = s_.model.Answer(request + "XX\r");
    if (!r) return "(silent)";
    return r->body + (r->badChecksum ? " (bad checksum)" : "");
  }
  SimState& state() { return s_; }

 private:
  SimState s_;
};

const char kTwoRecordings[] =
    "terminal 5 state 1 type VKA701 1B\n"
    "recording 5 12 date 24-03-15 time 10.20.30.123 seq 1 testtrig 0 trig Start/L1\n"
    "recording 5 13 date 24-03-16 time 11.00.00.000 seq 2 testtrig 1 trig Trip\n"
    "recpoint 5 12 61O7 1500\n"
    "recevent 5 12 12.345 0E54\n"
    "point 5 49S29 1\n";

TEST(SimTerminal, WalksItsListAndAnswersTheSelectedRecording) {
  TerminalSim t(kTwoRecordings);
  const struct {
    const char* request;
    const char* reply;
  } cases[] = {
      {">5R0F:", "<5D:VKA701 1B:"},
      {">5R3V11:", "<5D::"},
      {">5W0V20:1:", "<5A:"},
      {">5R61O1:", "<5D:12:"},
      {">5R61O2:", "<5D:24-03-15:"},
      {">5R61O4:", "<5D:10.20.30.123:"},
      {">5R61O3:", "<5D:1:"},
      {">5R61O8:", "<5D:Start$2FL1:"},
      {">5R61O10:", "<5D:0:"},
      {">5R61O7:", "<5D:1500:"},       // the recording's own value
      {">5R49S29:", "<5D:1:"},        // the terminal's point
      {">5R1V117:", "<5D:1:"},
      {">5R62M1:", "<5D:12.345 0E54:"},
      {">5R62M2:", "<5D::"},
      {">5W0V18:1:", "<5A:"},
      {">5R61O1:", "<5D:13:"},
      {">5R1V117:", "<5D:0:"},
      {">5W0V18:1:", "<5A:"},
      {">5R61O1:", "<5D:-1:"},
      {">5R61O2:", "<5D:00-00-00:"},
      {">5W0M29:12:", "<5A:"},
      {">5R61O1:", "<5D:12:"},
      {">5W0M29:99:", "<5A:"},
      {">5R61O1:", "<5D:-1:"},
      {">5R61O7:", "<5N:2:"},          // no recording selected: a plain point, unknown
  };
  for (const auto& c : cases) EXPECT_EQ(t.Ask(c.request), c.reply) << c.request;
}

TEST(SimTerminal, StatesFourAndZeroUseTheirOwnEntryCodes) {
  TerminalSim four(
      "terminal 7 state 4 type VKB721\nrecording 7 3 date 24-01-02 time 01.02.03.004 seq 9 testtrig 2 trig T\n");
  EXPECT_EQ(four.Ask(">7W0V20:1:"), "<7A:");
  EXPECT_EQ(four.Ask(">7R7I505:"), "<7D:3:");
  EXPECT_EQ(four.Ask(">7R7I506:"), "<7D:24-01-02:");
  EXPECT_EQ(four.Ask(">7R7I508:"), "<7D:01.02.03.004:");
  EXPECT_EQ(four.Ask(">7R7I507:"), "<7D:9:");
  EXPECT_EQ(four.Ask(">7R7I513:"), "<7D:T:");
  EXPECT_EQ(four.Ask(">7R7I515:"), "<7D:2:");
  TerminalSim zero("terminal 2 state 0 type DOLV/PEKA 3A\nrecording 2 4 date 99-12-31 time 23.59.59.999 seq 4 trig X\n");
  EXPECT_EQ(zero.Ask(">2R0F:"), "<2D:DOLV$2FPEKA 3A:");
  EXPECT_EQ(zero.Ask(">2W0V20:1:"), "<2A:");
  EXPECT_EQ(zero.Ask(">2R0M28:"), "<2D:4,99-12-31 23.59.59.999,4,X,0:");
  EXPECT_EQ(zero.Ask(">2W0V18:1:"), "<2A:");
  EXPECT_EQ(zero.Ask(">2R0M28:"), "<2D:-1,00-00-00 00.00.00.000,0,,0:");
}

TEST(SimTerminal, EncodesBytesSixBitsACharacter) {
  // 0xFF 0x00 -> 111111 110000 000000; 0xA5 alone -> 101001 01(0000).
  EXPECT_EQ(TerminalBank::Encode(std::string("\xFF\x00", 2)), "\x7F\x70\x40");
  EXPECT_EQ(TerminalBank::Encode("\xA5"), "\x69\x50");
  for (unsigned char c : TerminalBank::Encode(RandomBytes(300, 3))) {
    EXPECT_GE(c, 0x40);
    EXPECT_LE(c, 0x7F);
  }
}

TEST(SimTerminal, ServesARecordingFileInBlocksFromTheBlockSet) {
  TerminalSim t("terminal 5 state 2 type VKA731 1A\nterminal 5 block 2\nrecording 5 1 seq 1\n");
  t.state().terminals->FindRecording(5, 1)->file = std::string("\x01\x02\x03\x04\x05\x06", 6);
  const std::string b0 = TerminalBank::Encode(std::string("\x01\x02", 2));
  const std::string b1 = TerminalBank::Encode(std::string("\x03\x04", 2));
  const std::string b2 = TerminalBank::Encode(std::string("\x05\x06", 2));
  EXPECT_EQ(t.Ask(">5W0M29:1:"), "<5A:");
  EXPECT_EQ(t.Ask(">5W0M30:0:"), "<5A:");
  EXPECT_EQ(t.Ask(">5R0M31:"), "<5D:" + b0 + ":");
  EXPECT_EQ(t.Ask(">5R0M31:"), "<5D:" + b1 + ":");
  EXPECT_EQ(t.Ask(">5W0M30:1:"), "<5A:");  // back to block 1
  EXPECT_EQ(t.Ask(">5R0M31:"), "<5D:" + b1 + ":");
  EXPECT_EQ(t.Ask(">5R0M31:"), "<5D:" + b2 + ":");
  EXPECT_EQ(t.Ask(">5R0M31:"), "<5D::");
}

TEST(SimTerminal, ServesZippedPacketsByItsRecorderTypesCodes) {
  for (const bool kalmit5 : {true, false}) {
    TerminalSim t(kalmit5 ? "terminal 5 state 5 type VKF721\nterminal 5 recorder KALMIT 5A\n"
                            "terminal 5 packet 2 first 98\nterminal 5 fault skippacket 2\nrecording 5 8 seq 1\n"
                          : "terminal 5 state 5 type VKF721\nterminal 5 packet 2 first 98\n"
                            "terminal 5 fault sizedelta 3\nrecording 5 8 seq 1\n");
    t.state().terminals->FindRecording(5, 8)->zipped = "abcdefg";
    const char* size = kalmit5 ? ">5R0M30:" : ">5R0M33:";
    const char* next = kalmit5 ? ">5R0M31:" : ">5R0M34:";
    const char* repeat = kalmit5 ? ">5R0M32:" : ">5R0M35:";
    const char* other = kalmit5 ? ">5R0M34:" : ">5R0M31:";
    EXPECT_EQ(t.Ask(">5W0M29:8:"), "<5A:");
    EXPECT_EQ(t.Ask(other), "<5N:2:");
    EXPECT_EQ(t.Ask(size), kalmit5 ? "<5D:7:" : "<5D:10:");
    EXPECT_EQ(t.Ask(next), "<5D:98" + TerminalBank::Encode("ab") + ":");
    EXPECT_EQ(t.Ask(next), "<5D:99" + TerminalBank::Encode("cd") + ":");
    // Packet 2 (number 00) goes out once as 01 under the fault; the repeat
    // sends it right.
    EXPECT_EQ(t.Ask(next), std::string("<5D:") + (kalmit5 ? "01" : "00") + TerminalBank::Encode("ef") + ":");
    EXPECT_EQ(t.Ask(repeat), "<5D:00" + TerminalBank::Encode("ef") + ":");
    EXPECT_EQ(t.Ask(next), "<5D:01" + TerminalBank::Encode("g") + ":");
    EXPECT_EQ(t.Ask(next), "<5D::");
  }
}

TEST(SimTerminal, FaultsRepeatAnEntryAndRulesSpoilTerminalAnswers) {
  TerminalSim t(
      "terminal 5 state 1 type VKA701 1B\nterminal 5 fault repeatentry\n"
      "recording 5 12 seq 1\nrecording 5 13 seq 2\n"
      "rule 5 read 61O1 badsum times 1\nrule 5 read 61O2 nak 1 times 1\n");
  EXPECT_EQ(t.Ask(">5W0V20:1:"), "<5A:");
  EXPECT_EQ(t.Ask(">5R61O1:"), "<5D:12: (bad checksum)");
  EXPECT_EQ(t.Ask(">5R61O2:"), "<5N:1:");
  EXPECT_EQ(t.Ask(">5W0V18:1:"), "<5A:");
  EXPECT_EQ(t.Ask(">5R61O1:"), "<5D:12:");  // the step did nothing
  EXPECT_EQ(t.Ask(">5W0V18:1:"), "<5A:");
  EXPECT_EQ(t.Ask(">5R61O1:"), "<5D:13:");
}

TEST(SimTerminal, DefaultsAnswerCodesThatNothingElseAnswers) {
  TerminalSim t("terminal 5 state 3 type VKx700\nterminal 5 defaults\npoint 5 84S3 Id\nrecording 5 1 seq 1\n"
                "recpoint 5 1 61O7 900\n");
  EXPECT_EQ(t.Ask(">5W0M29:1:"), "<5A:");
  EXPECT_EQ(t.Ask(">5R84S3:"), "<5D:Id:");
  EXPECT_EQ(t.Ask(">5R61O7:"), "<5D:900:");
  EXPECT_EQ(t.Ask(">5R84S4:"), "<5D:" + TerminalBank::DefaultValue("84S4") + ":");
  EXPECT_NE(TerminalBank::DefaultValue("84S4"), TerminalBank::DefaultValue("84S5"));
  EXPECT_EQ(t.Ask(">5W10V35:1:"), "<5A:");
}

TEST(SimTerminal, ScriptErrorsNameTheirLine) {
  SimState s;
  std::string error;
  EXPECT_FALSE(RunScript(s, "terminal 5 state 6 type X", &error));
  EXPECT_NE(error.find("state 0 to 5"), std::string::npos) << error;
  EXPECT_FALSE(RunScript(s, "recording 9 1 seq 1", &error));
  EXPECT_NE(error.find("no terminal 9"), std::string::npos) << error;
  EXPECT_FALSE(RunScript(s, "terminal 5 state 1 type X\nrecfile 5 1 random 10 1", &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_TRUE(RunScript(s, "recording 5 1 seq 1\nrecfile 5 1 random 10 1\nreczip 5 1 random 5 2", &error)) << error;
  EXPECT_EQ(s.terminals->FindRecording(5, 1)->file, RandomBytes(10, 1));
  EXPECT_EQ(s.terminals->FindRecording(5, 1)->zipped.size(), 5u);
}

}  // namespace
}  // namespace qrbsim
