// The QRB client against the suite's relay simulator over the rig: request
// attempts, acknowledgements and message 226, value reads with their "N"
// and bad-reply streaks, "&" splits, breathing by baud rate, and the bus log.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "movan/link/bus_link.h"
#include "movan/link/qrb_client.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "platform/testing/test_files.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::SimulatorRig;

class QrbClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    ASSERT_TRUE(rig_.Script("slave 5 id X\npoint 5 0F VKA701 1B\npoint 5 3V11 \npoint 5 61O7 1500\n"
                            "point 5 84S1 Start/L1\n"))
        << rig_.error();
    ASSERT_TRUE(rig_.OpenPort());
    MVRun().winDelayDirect = 150;
  }

  MovanMachine machine_;
  SimulatorRig rig_;
};

TEST_F(QrbClient, ReadingCode0FFromSlave5SendsTheFramedRequest) {
  EXPECT_EQ(MVQrb_ReadValue("0F"), "VKA701 1B");
  EXPECT_EQ(MVQrb_GetError(), 0);
  EXPECT_EQ(rig_.TakeRequests(), (std::vector<std::string>{">5R0F:15\r"}));
  EXPECT_EQ(MVQrb_ReadValue("84S1"), "Start/L1");  // "$2F" on the line
  EXPECT_EQ(MVQrb_ReadValue("3V11"), " ");         // an empty value is a blank
  // The bus log has both lines of each exchange.
  const std::string log = tqv::testing::ReadFile(machine_.home() / "COMPORT.LOG");
  EXPECT_NE(log.find("       Send:      >5R0F:15\n"), std::string::npos) << log;
  EXPECT_NE(log.find("       Receive:   <5D:VKA701 1B:74\n"), std::string::npos) << log;
}

TEST_F(QrbClient, RequestsAreRepeatedUntilAcknowledgedOrAttemptsRunOut) {
  ASSERT_TRUE(rig_.Script("rule 5 write 0V20 nak 1 times 2"));
  EXPECT_EQ(MVQrb_SendRequest(">5W0V20:1:", 20, 1), 1);
  EXPECT_EQ(rig_.TakeRequests().size(), 3u);

  ASSERT_TRUE(rig_.Script("rule 5 write 0V18 nak 1"));
  MVRun().nofnac = 3;
  EXPECT_EQ(MVQrb_SendRequest(">5W0V18:1:", 3, 1), 0);
  EXPECT_EQ(MVQrb_GetError(), 1);
  EXPECT_EQ(rig_.TakeRequests(), std::vector<std::string>(3, ">5W0V18:1:02\r"));
  EXPECT_EQ(machine_.EventTexts(), (std::vector<std::string>{"QRB request not acknowledged: attempts used up"}));

  // Without an acknowledgement expected the request counts as done at once.
  MVQrb_SetError(0);
  EXPECT_EQ(MVQrb_SendRequest(">5W0V18:1:", 3, 0), 1);
  EXPECT_EQ(rig_.TakeRequests().size(), 1u);
}

TEST_F(QrbClient, ARelayThatStaysSilentIsGivenUpAfterTheEighthAttempt) {
  ASSERT_TRUE(rig_.Script("silent 5 on"));
  MVRun().winDelayDirect = 40;
  EXPECT_EQ(MVQrb_SendRequest(">5W0V20:1:", 20, 1), 0);
  EXPECT_EQ(MVQrb_GetError(), 1);
  EXPECT_EQ(rig_.TakeRequests().size(), 8u);
  EXPECT_TRUE(machine_.EventTexts().empty());  // not message 226
}

TEST_F(QrbClient, ValueReadsGiveUpAfterEightBadRepliesOrNofnacRefusals) {
  const struct {
    const char* rule;
    int nofnac;
    const char* value;
    int error;
    size_t sends;
  } cases[] = {
      {"rule 5 read 61O7 badsum times 7", 20, "1500", 0, 8},  // seven bad, the eighth good
      {"rule 5 read 61O7 badsum", 20, "", 1, 9},              // the eighth bad ends it, sent once more
      {"rule 5 read 61O7 nak 1", 4, "-99", 1, 4},
      {"rule 5 read 61O7 nak 1 times 3", 4, "1500", 0, 4},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rig_.Script(std::string("norules 5\n") + c.rule));
    MVRun().nofnac = c.nofnac;
    rig_.TakeRequests();
    EXPECT_EQ(MVQrb_ReadValue("61O7"), c.value) << c.rule;
    EXPECT_EQ(MVQrb_GetError(), c.error) << c.rule;
    EXPECT_EQ(rig_.TakeRequests().size(), c.sends) << c.rule;
  }
}

// The earlier build's limits: a silent relay is given up at the third
// attempt, a value read after the third bad reply.
TEST_F(QrbClient, EarlierBuildGivesUpAfterTheThirdAttemptOrBadReply) {
  MVRun().earlierBuild = true;
  MVRun().nofnac = 20;
  const struct {
    const char* rule;
    const char* value;
    int error;
    size_t sends;
  } cases[] = {
      {"rule 5 read 61O7 badsum times 2", "1500", 0, 3},  // two bad, the third good
      {"rule 5 read 61O7 badsum", "", 1, 4},              // the third bad ends it, sent once more
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rig_.Script(std::string("norules 5\n") + c.rule));
    rig_.TakeRequests();
    EXPECT_EQ(MVQrb_ReadValue("61O7"), c.value) << c.rule;
    EXPECT_EQ(MVQrb_GetError(), c.error) << c.rule;
    EXPECT_EQ(rig_.TakeRequests().size(), c.sends) << c.rule;
  }
  ASSERT_TRUE(rig_.Script("norules 5\nsilent 5 on"));
  MVRun().winDelayDirect = 40;
  EXPECT_EQ(MVQrb_SendRequest(">5W0V20:1:", 20, 1), 0);
  EXPECT_EQ(MVQrb_GetError(), 1);
  EXPECT_EQ(rig_.TakeRequests().size(), 3u);
  MVRun().earlierBuild = false;
}

TEST_F(QrbClient, RepliesSplitByTheLineAreJoined) {
  ASSERT_TRUE(rig_.Script("continuation on\namp on\nsplit 6 30"));
  EXPECT_EQ(MVQrb_ReadValue("84S1"), "Start/L1");
  EXPECT_EQ(MVQrb_GetError(), 0);
}

TEST(QrbBreathe, LetsMessagesThroughByTheBaudRate) {
  MovanMachine machine;
  static int pumped = 0;
  MVRun().pumpOneMessage = [] { ++pumped; };
  const struct {
    long baud;
    int perHundred;
  } cases[] = {{115200, 4}, {19200, 4}, {9600, 6}, {4800, 14}, {2400, 25}, {1200, 50}, {600, 0}, {300, 100}};
  for (const auto& c : cases) {
    MVQrb_ResetForTest();
    MVRun().baud = c.baud;
    pumped = 0;
    for (int i = 0; i < 100; ++i) MVQrb_Breathe();
    EXPECT_EQ(pumped, c.perHundred) << c.baud;
  }
}

}  // namespace
