// ZMODEM receptions over the bus link with the program's transfer status:
// a file from sz on the far side of the rig arrives with the counts shown,
// and a reception that makes no progress ends the program after writing the
// status lines, the result and the progress file and closing the port.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "movan/comlink/tests/line_rig.h"
#include "movan/link/bus_link.h"
#include "movan/link/zmodem_link.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "platform/testing/test_files.h"
#include "tools/ptypair/line_program.h"
#include "tools/qrbsim/terminal_script.h"

namespace {

using movan::testing::LineRig;
using movan::testing::MovanMachine;
using movan::testing::RigOptions;
namespace fs = std::filesystem;

struct ProgramEnded : std::runtime_error {
  explicit ProgramEnded(int code) : std::runtime_error("exit " + std::to_string(code)), code(code) {}
  int code;
};

class ZmodemLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    MVRun().port = 3;
    MVRun().exitProgram = [](int code) { throw ProgramEnded(code); };
    ASSERT_EQ(MVLink_OpenPort(3, 115200, 'N', 8, 1, 0), 1);
  }
  void TearDown() override {
    MVLink_SetStallLimitForTest(30000);
    MVLink_CloseAllPorts();
  }

  MovanMachine machine_;
  LineRig rig_{RigOptions{3, 0, "", false}};
};

TEST_F(ZmodemLink, AFileFromTheFarSideArrivesWithItsCountsShown) {
  const fs::path src = machine_.Native("C:\\SRC");
  fs::create_directories(src);
  const std::string bytes = qrbsim::RandomBytes(20000, 9);
  tqv::testing::WriteFile(src / "REMOTE.LST", bytes);
  auto sz = ptypair::LineProgram::Start({"sz", "-q", "-b", "REMOTE.LST"}, rig_.farDevice(), src.string(),
                                        (src / "sz.log").string());
  ASSERT_TRUE(sz);
  EXPECT_EQ(MVLink_RunZmodem(3, nullptr, "r", ""), 0);
  EXPECT_TRUE(sz->Wait(60000));
  EXPECT_EQ(tqv::testing::ReadFile(machine_.unit() / "REMOTE.LST"), bytes);
  EXPECT_EQ(MVLink_TransferStatus().Line(0), "Receiving file: REMOTE.LST");
  EXPECT_EQ(MVLink_TransferStatus().Line(1).rfind("Packet: ", 0), 0u) << MVLink_TransferStatus().Line(1);
}

TEST_F(ZmodemLink, AReceptionWithoutProgressEndsTheProgram) {
  MVLink_SetStallLimitForTest(300);
  int code = -1;
  try {
    MVLink_RunZmodem(3, nullptr, "r", "");
  } catch (const ProgramEnded& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  const auto status = machine_.StatusTexts();
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[status.size() - 2], "      Communication Error");
  EXPECT_EQ(status.back(), "Disconnected");
  EXPECT_EQ(tqv::testing::ReadFile(machine_.home() / "MVN-RES.TMP"), "3\n");
  EXPECT_EQ(MVLink_Channel(3), nullptr);
}

// A stall while sending or receiving: the later build writes the lines and
// closes the port only when receiving; the earlier build writes them in both
// directions and leaves the port open.
TEST_F(ZmodemLink, StallHandlingByDirectionAndBuild) {
  const fs::path file = machine_.unit() / "OUT.DAT";
  tqv::testing::WriteFile(file, std::string(4000, 'x'));
  const struct {
    bool earlier;
    const char* direction;
    bool linesWritten;
    bool portClosed;
  } cases[] = {
      {false, "r", true, true},
      {false, "s", false, false},
      {true, "r", true, false},
      {true, "s", true, false},
  };
  MVLink_SetStallLimitForTest(300);
  for (const auto& c : cases) {
    const std::string label = std::string(c.earlier ? "earlier " : "later ") + c.direction;
    if (!MVLink_Channel(3)) { ASSERT_EQ(MVLink_OpenPort(3, 115200, 'N', 8, 1, 0), 1) << label; }
    fs::remove(machine_.home() / "MVN-RES.TMP");
    fs::remove(machine_.home() / "MVN-STS.LOG");
    MVRun().earlierBuild = c.earlier;
    int code = -1;
    try {
      MVLink_RunZmodem(3, nullptr, c.direction, std::string(c.direction) == "s" ? std::string(MovanMachine::kUnit) + "\\OUT.DAT" : "");
    } catch (const ProgramEnded& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 0) << label;
    const auto status = machine_.StatusTexts();
    const bool written = status.size() >= 2 && status[status.size() - 2] == "      Communication Error" &&
                         status.back() == "Disconnected";
    EXPECT_EQ(written, c.linesWritten) << label;
    EXPECT_EQ(fs::exists(machine_.home() / "MVN-RES.TMP"), c.linesWritten) << label;
    EXPECT_EQ(MVLink_Channel(3) == nullptr, c.portClosed) << label;
  }
  MVRun().earlierBuild = false;
}

TEST_F(ZmodemLink, APortThatIsNotOpenRunsNothing) {
  EXPECT_EQ(MVLink_RunZmodem(5, nullptr, "r", ""), 0);
}

}  // namespace
