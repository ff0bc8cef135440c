// The modem on real pseudo-terminals: a call carries bytes to the far line
// (a pseudo-terminal pair standing in for the relay simulator's line), the
// computer closing its side drops the call as DTR would, and the program
// runs a number table given at start.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/child_process.h"
#include "platform/testing/line_thread.h"
#include "tools/modemsim/modem_line.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/pty_pair.h"

namespace modemsim {
namespace {

using ptypair::FarEnd;

// Carries a modem line on a thread while it lives.
using Running = tqv::testing::LineThread<ModemLine>;

// The next bytes from a terminal are text.
void Expect(FarEnd& end, const std::string& text) { EXPECT_EQ(end.Receive(text.size()), text); }

bool WaitForEvent(ModemLine& line, const std::string& event) {
  for (int i = 0; i < 300; ++i) {
    for (const auto& e : line.Events())
      if (e == event) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A modem line whose calls reach a pseudo-terminal pair (carried by a
// thread), standing in for the relay simulator's line.
class ModemOnFarLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(far_.ok());
    ASSERT_TRUE(modem_.ok());
  }

  ptypair::PtyPair far_;
  ptypair::PairThread carry_{far_};
  ModemLine modem_;
};

TEST_F(ModemOnFarLine, CallCarriesBytesToTheFarLineUntilTheComputerClosesItsSide) {
  std::string error;
  ASSERT_TRUE(modem_.ScriptLine("number 5551234 connect " + far_.a() + " text CONNECT 9600", &error)) << error;
  ASSERT_TRUE(modem_.ScriptLine("guard 100", &error));
  Running run(modem_);
  FarEnd relay(far_.b());
  {
    auto dte = std::make_unique<FarEnd>(modem_.devicePath());
    ASSERT_TRUE(dte->ok());
    ASSERT_TRUE(dte->Send("ATE0\r"));
    Expect(*dte, "ATE0\r\r\nOK\r\n");
    ASSERT_TRUE(dte->Send("ATDT5551234\r"));
    Expect(*dte, "\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(dte->Send(">5RF:25\r"));
    EXPECT_EQ(relay.Receive(8), ">5RF:25\r");
    ASSERT_TRUE(relay.Send("<5F:X:00\r\n"));
    EXPECT_EQ(dte->Receive(10), "<5F:X:00\r\n");
    // The escape and ATH end the call; the line can dial again.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(dte->Send("+++"));
    Expect(*dte, "\r\nOK\r\n");
    ASSERT_TRUE(dte->Send("ATH\r"));
    Expect(*dte, "\r\nOK\r\n");
    EXPECT_EQ(relay.ReceiveUntilQuiet(50), "");  // the pluses never reached the relay
    ASSERT_TRUE(dte->Send("ATD5551234\r"));
    Expect(*dte, "\r\nCONNECT 9600\r\n");
  }
  // The computer closed its port: DTR dropped.
  EXPECT_TRUE(WaitForEvent(modem_, "hangup dtr"));
  // Reopened, the modem_ is in command mode and keeps its settings.
  FarEnd dte(modem_.devicePath());
  ASSERT_TRUE(dte.Send("AT\r"));
  Expect(dte, "\r\nOK\r\n");
  // The far end drops a call: NO CARRIER.
  ASSERT_TRUE(dte.Send("ATD5551234\r"));
  Expect(dte, "\r\nCONNECT 9600\r\n");
  ASSERT_TRUE(modem_.ScriptLine("hangup", &error));
  Expect(dte, "\r\nNO CARRIER\r\n");
}

// After AT&D0 the call outlives the computer's port: closed and opened
// again, the computer talks to the relay without dialling.
TEST_F(ModemOnFarLine, AmpersandD0CallOutlivesThePort) {
  std::string error;
  ASSERT_TRUE(modem_.ScriptLine("number 7 connect " + far_.a(), &error)) << error;
  Running run(modem_);
  FarEnd relay(far_.b());
  {
    FarEnd dte(modem_.devicePath());
    ASSERT_TRUE(dte.ok());
    ASSERT_TRUE(dte.Send("ATE0&D0\r"));
    Expect(dte, "ATE0&D0\r\r\nOK\r\n");
    ASSERT_TRUE(dte.Send("ATD7\r"));
    Expect(dte, "\r\nCONNECT\r\n");
  }
  EXPECT_TRUE(WaitForEvent(modem_, "dte closed"));
  FarEnd dte(modem_.devicePath());
  ASSERT_TRUE(dte.Send(">5RF:25\r"));
  EXPECT_EQ(relay.Receive(8), ">5RF:25\r");
  ASSERT_TRUE(relay.Send("<5F:X:00\r\n"));
  EXPECT_EQ(dte.Receive(10), "<5F:X:00\r\n");
  for (const std::string& e : modem_.Events()) EXPECT_EQ(e.find("hangup"), std::string::npos) << e;
}

// The program: started with a number table, its line named in the info file.
TEST(ModemProgram, RunsTheNumberTableOfItsConfig) {
  const char* bin = std::getenv("TQV_BUILD_BIN");
  ASSERT_NE(bin, nullptr);
  char folder[] = "/tmp/modemsim-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::filesystem::path dir = folder;
  {
    std::ofstream(dir / "numbers.txt") << "# test table\nnumber 100 busy\nnumber 200 connect /nonexistent\n";
  }
  std::string program = std::string(bin) + "/tqv-modemsim";
  std::string config = (dir / "numbers.txt").string(), info = (dir / "modem.info").string(),
              events = (dir / "events.txt").string();
  tqv::testing::ChildOptions options;
  options.argv = {program, "--config", config, "--info", info, "--events", events};
  options.output = "/dev/null";
  auto modem = tqv::testing::ChildProcess::Start(options);
  ASSERT_TRUE(modem);
  std::string device;
  for (int i = 0; i < 500 && device.empty(); ++i) {
    std::ifstream in(info);
    std::string line;
    if (std::getline(in, line) && line.rfind("device=", 0) == 0) device = line.substr(7);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(device.empty());
  {
    FarEnd dte(device);
    ASSERT_TRUE(dte.Send("ATE0\rATD100\r"));
    Expect(dte, "ATE0\r\r\nOK\r\n\r\nBUSY\r\n");
    ASSERT_TRUE(dte.Send("ATD200\r"));
    Expect(dte, "\r\nNO CARRIER\r\n");
  }
  modem->Signal(tqv::testing::kTerminateSignal);
  ASSERT_TRUE(modem->Wait(10000));
  EXPECT_EQ(modem->ExitCode(), 0);
  std::ifstream in(events);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" cmd ATD100\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" result BUSY\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" line failed /nonexistent\n"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace modemsim
