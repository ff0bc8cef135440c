// QRBBus over dial-up lines: the simulated modem program on a
// pseudo-terminal mapped as COM8 and configured as the machine's modem; a
// call to 5551234 connects (after a dial delay) to the slave simulator's
// line, 5550000 is busy.
#include <algorithm>

#include "platform/registry/registry.h"
#include "platform/telephony/telephony.h"
#include "tests/integration/qrbbus/qrbbus_process.h"

namespace {

using namespace qrbbus_test;

constexpr const char* kDialUpConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=20000\n"
    "[TAPI:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic D1]\nInterface=TAPI\nTelephoneNo=5551234\nSlave=5\nUpdateInterval=300\n"
    "[Topic BUSY]\nInterface=TAPI\nTelephoneNo=5550000\nSlave=5\nUpdateInterval=300\n";

constexpr const char* kSlave = "slave 5 id VKX720\npoint 5 1S5 1.5\n";

// Whether the STATUS values a client got, in order, went 0 (dialling), 1
// (the slave answers over the call), -1 (the line going or gone): a value
// published again counts once, and the values begin with 0, hold a 1 and
// end on -1.
bool DialledAnsweredAndClosed(const std::vector<std::string>& status) {
  std::vector<std::string> changes;
  for (const std::string& s : status)
    if (changes.empty() || changes.back() != s) changes.push_back(s);
  return changes.size() >= 3 && changes.front() == "0" && changes.back() == "-1" &&
         std::find(changes.begin() + 1, changes.end() - 1, "1") != changes.end() - 1;
}

// The order is what counts; a status published again is one status. The
// server publishes -1 as the drop starts and again when the port has
// closed, and a client may be gone before the second.
TEST(QrbBusDialUpStatus, ARepeatedStatusCountsOnceAndTheOrderIsZeroOneMinusOne) {
  const struct {
    std::vector<std::string> status;
    bool holds;
  } cases[] = {
      {{"0", "1", "-1"}, true},
      {{"0", "1", "-1", "-1"}, true},
      {{"0", "0", "1", "1", "-1"}, true},
      {{"0", "1", "0", "1", "-1", "-1"}, true},  // the slave lost and found again on the call
      {{"0", "-1"}, false},                      // 1 skipped
      {{"0", "-1", "-1"}, false},
      {{"0", "1"}, false},                       // not closed
      {{"0", "1", "-1", "0"}, false},            // ends on another value
      {{"1", "-1"}, false},                      // no dialling shown
      {{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DialledAnsweredAndClosed(c.status), c.holds) << ::testing::PrintToString(c.status);
}

class QrbBusDialUp : public ServerProcess {
 protected:
  // The modem program, its number table leading to the simulator of COM1.
  void StartModem(bool configured) {
    StartSimulator("COM1", kSlave);
    WriteFile(dir_ / "modem.txt", "number 5551234 connect " + simDevices_["COM1"] +
                                      " delay 2500 text CONNECT 9600\nnumber 5550000 busy delay 3000\n");
    modem_ = std::make_unique<Child>("tqv-modemsim",
                                     std::vector<std::string>{"--config", (dir_ / "modem.txt").string(), "--info",
                                                              (dir_ / "modem.info").string(), "--events",
                                                              (dir_ / "modem.events").string()},
                                     dir_ / "modem.out", true);
    std::string device = WaitForValue(dir_ / "modem.info", "device");
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(tqv::serial::MapPort(device, "COM8"));
    if (!configured) return;
    HKEY key = nullptr;
    std::string path = std::string(tqv::telephony::ModemsKey()) + "\\0000";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::string name = "Bench modem", port = "COM8";
    RegSetValueExA(key, "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>(name.size() + 1));
    RegSetValueExA(key, "AttachedTo", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>(port.size() + 1));
    RegCloseKey(key);
  }
  std::string ModemEvents() { return ReadFile(dir_ / "modem.events"); }
  // The values of the item in the client's output, in order.
  static std::vector<std::string> Values(const std::string& out, const std::string& item) {
    std::vector<std::string> values;
    for (const std::string& line : Lines(out)) {
      if (line.rfind("DATA " + item + " ", 0) != 0) continue;
      std::string rest = line.substr(6 + item.size());
      values.push_back(rest.substr(0, rest.find(' ')));
    }
    return values;
  }
  // Waits until the file holds the text.
  bool WaitFor(const fs::path& file, const std::string& text, int ms = 30000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (Has(ReadFile(file), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::unique_ptr<Child> modem_;
};

TEST_F(QrbBusDialUp, ACallCarriesTheBusUntilTheFarEndDropsItThenStatusIsMinusOne) {
  StartModem(true);
  StartServer(kDialUpConfig);
  std::thread farEnd([&] {
    // Once a value came over the call, the far end hangs up.
    if (WaitFor(dir_ / "client1.out", "DATA SR1.5 1.5", 60000)) modem_->Say("hangup");
  });
  int code = 0;
  // The item names its type: no type can be read from the slave while the
  // modem dials.
  std::string out = Client({"init:QRBBUS:D1", "advise:STATUS", "advise:SR1.5", "wait:SR1.5=1.5:40000",
                            "wait:STATUS=1", "wait:STATUS=-1:40000"},
                           &code);
  farEnd.join();
  ASSERT_EQ(code, 0) << out << ServerLog();
  // STATUS: 0 while the modem dials, 1 once the slave answers over the call,
  // -1 when the line is going or gone.
  EXPECT_TRUE(DialledAnsweredAndClosed(Values(out, "STATUS"))) << out;
  std::string log = ServerLog();
  for (const char* text : {"Using line device 'Bench modem' to place the call",
                           "5551234: Dialing number to remote party",
                           "5551234: Call to remote party has been established", "Connected to port 5551234",
                           "5551234: The remote party has disconnected from the call"})
    EXPECT_TRUE(Has(log, text)) << text << "\n" << log;
  EXPECT_TRUE(Has(Transcript("COM1"), ">5RF")) << Transcript("COM1");
  std::string events = ModemEvents();
  EXPECT_TRUE(Has(events, "cmd ATD5551234")) << events;
  EXPECT_TRUE(Has(events, "hangup far")) << events;
  // The server hangs up its side as well.
  EXPECT_TRUE(WaitFor(dir_ / "modem.events", "cmd ATH0")) << ModemEvents();
}

TEST_F(QrbBusDialUp, ABusyNumberClosesTheLineWithStatusMinusOne) {
  StartModem(true);
  StartServer(kDialUpConfig);
  int code = 0;
  std::string out = Client({"init:QRBBUS:BUSY", "advise:STATUS", "wait:STATUS=-1:30000"}, &code);
  ASSERT_EQ(code, 0) << out << ServerLog();
  EXPECT_EQ(Values(out, "STATUS").front(), "0") << out;
  std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "5550000: Remote party is busy, call cannot be completed")) << log;
  EXPECT_FALSE(Has(log, "Connected to port 5550000")) << log;
}

TEST_F(QrbBusDialUp, WithoutAModemTheTopicIsRefused) {
  StartModem(false);
  StartServer(kDialUpConfig);
  int code = 0;
  // The direct topic on the simulator's line shows that the server is up.
  std::string out = Client({"init:QRBBUS:PORT=COM1 SLAVE=5", "refuse:QRBBUS:D1"}, &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_TRUE(WaitFor(dir_ / "server.log", "No devices are currently available for use.  Retry connecting at a later time."))
      << ServerLog();
}

TEST_F(QrbBusDialUp, ALineThatReadsEventsAlwaysIsDialledWithoutAClient) {
  StartModem(true);
  std::string config = kDialUpConfig;
  config.replace(config.find("EventFile=\n"), 10, "EventFile=\nAlwaysReadEvents=1\n");
  StartServer(config);
  EXPECT_TRUE(WaitFor(dir_ / "server.log", "5551234: Connection established with slave:5")) << ServerLog();
  EXPECT_TRUE(Has(ModemEvents(), "cmd ATD5551234")) << ModemEvents();
}

TEST_F(QrbBusDialUp, TheServersEndHangsUpACallThatIsUp) {
  StartModem(true);
  StartServer(kDialUpConfig);
  int code = 0;
  std::string out =
      Client({"init:QRBBUS:D1", "advise:SR1.5", "wait:SR1.5=1.5:40000", "execute:exit", "ended:30000"}, &code);
  ASSERT_EQ(code, 0) << out << ServerLog();
  EXPECT_EQ(server_->Wait(30000), 0);
  std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "5551234: Call to remote party will be dropped")) << log;
  EXPECT_TRUE(Has(log, "Terminating")) << log;
  // The escape and ATH0 came before the server ended.
  std::string events = ModemEvents();
  std::size_t escape = events.find("escape");
  ASSERT_NE(escape, std::string::npos) << events;
  EXPECT_NE(events.find("hangup command", escape), std::string::npos) << events;
}

}  // namespace
