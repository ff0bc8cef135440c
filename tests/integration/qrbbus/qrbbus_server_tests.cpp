// QRBBus as a process over direct lines: the slave simulator on a
// pseudo-terminal mapped as a COM port, the server and the DDE client
// program (qrbbus_process.h).
#include "tests/integration/qrbbus/qrbbus_process.h"

#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/remote_client.h"
#include "qrbbus/server/server_menu.h"

namespace {

using namespace qrbbus_test;

// Each test ends what it started: its server and simulators (each told to
// end, then killed after a bounded wait) and the session this program
// joined to reach the server's window, so that the next test in the same
// program reaches its own machine's server.
class QrbBusServer : public ServerProcess {
 protected:
  void TearDown() override {
    server_.reset();
    sims_.clear();
    tqv::session::ResetForTests();
  }
};

constexpr const char* kConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=20000\n"
    "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[COM2:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic T1]\nInterface=COM1\nSlave=5\nUpdateInterval=300\n"
    "[Topic T2]\nInterface=COM1\nSlave=5\nUpdateInterval=1000\n"
    "[Topic T3]\nInterface=2\nSlave=7\nUpdateInterval=500\n"
    "[Debug]\nShowSend=1\n";

constexpr const char* kSlaves = "slave 5 id VKX720\npoint 5 1S5 1.5\npoint 5 0S2 2\nslave 7 id VKX730\npoint 7 0S3 7\n";

TEST_F(QrbBusServer, AdvisedPointArrivesAtTheTopicIntervalAndAPokeIsReadBackOnceAcknowledged) {
  StartSimulator("COM1", std::string(kSlaves) + "rule 5 write 1S5 silent times 1\n");
  StartServer(kConfig);
  int code = 0;
  std::string out = Client({"init:QRBBUS:T1", "advise:S1.5", "wait:S1.5=1.5", "count:S1.5:6:20000",
                            "poke:S1.5=2.5", "wait:S1.5=2.5:30000", "request:S1.5"},
                           &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_TRUE(Has(out, "ACK QRBBUS T1")) << out;
  EXPECT_TRUE(Has(out, "ACK+ ADVISE S1.5")) << out;
  EXPECT_TRUE(Has(out, "ACK+ POKE S1.5")) << out;
  EXPECT_TRUE(Has(out, "REPLY S1.5 2.5")) << out;
  // Advised values come about every 300 ms once the first reads are done: the
  // last four before the poke span three intervals.
  std::vector<long> times;
  bool afterPoke = false;
  for (const std::string& line : Lines(out)) {
    if (line == "ACK+ POKE S1.5") afterPoke = true;
    if (line.rfind("DATA S1.5 1.5 ", 0) == 0) {
      // Once poked, the old value is withheld until the slave confirmed.
      EXPECT_FALSE(afterPoke) << out;
      times.push_back(std::atol(line.substr(14).c_str()));
    }
  }
  ASSERT_GE(times.size(), 6u) << out;
  long span = times.back() - times[times.size() - 4];
  EXPECT_GE(span, 800) << out;
  EXPECT_LE(span, 6000) << out;
  std::string transcript = Transcript("COM1");
  std::size_t write = transcript.find(">5W1S5");
  ASSERT_NE(write, std::string::npos) << transcript;
  // The silent first write was tried again.
  EXPECT_NE(transcript.find(">5W1S5", write + 1), std::string::npos) << transcript;
}

// A poked text that is not a whole value of the point's type is refused and
// nothing goes on the line; a good one is written.
TEST_F(QrbBusServer, APokeThatIsNotAValueOfThePointsTypeIsRefusedAndNotWritten) {
  StartSimulator("COM1", kSlaves);
  StartServer(kConfig);
  std::vector<std::string> steps{"init:QRBBUS:T1", "advise:SR1.5", "advise:SI.2", "wait:SR1.5=1.5", "wait:SI.2=2"};
  const char* bad[] = {"abc", "", "1e999", "nan", "1,5", "12abc"};
  for (const char* text : bad) {
    steps.push_back(std::string("poke:SR1.5=") + text);
    steps.push_back(std::string("poke:SI.2=") + text);
  }
  steps.push_back("poke:SI.2=2147483648");
  steps.push_back("poke:SR1.5=2.5");
  steps.push_back("wait:SR1.5=2.5:30000");
  int code = 0;
  std::string out = Client(steps, &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(Count(out, "ACK- POKE SR1.5"), 6) << out;
  EXPECT_EQ(Count(out, "ACK- POKE SI.2"), 7) << out;
  EXPECT_EQ(Count(out, "ACK+ POKE SR1.5"), 1) << out;
  std::string transcript = Transcript("COM1");
  EXPECT_EQ(Count(transcript, ">5W"), 1) << transcript;
  EXPECT_TRUE(Has(transcript, ">5W1S5")) << transcript;
}

// A device that answers every read with a burst of valid replies nobody
// asked for, and sends bytes that are no text: the server's log gets a few
// of the repeated line and a count, only printable text, and stays within
// its configured size even with every received byte traced.
TEST_F(QrbBusServer, AChatteringDeviceLeavesABoundedLogOfPrintableText) {
  std::string burst;
  for (int i = 0; i < 20; ++i) burst += "<5D:0:XX\\r\\n";
  StartSimulator("COM1", std::string(kSlaves) + "noise \\x1b[2J\\x00\\xff\n" + "rule 5 read C raw " + burst + "\n");
  std::string config = std::string(kConfig) + "ShowReceive=1\n";
  config.replace(config.find("[QRBBUS]\n"), 9, "[QRBBUS]\nMaxLogSizeKB=16\n");
  StartServer(config);
  int code = 0;
  std::string out = Client({"init:QRBBUS:T1", "advise:C", "wait:C=0", "sleep:6000"}, &code);
  ASSERT_EQ(code, 0) << out;
  std::string log = ServerLog();
  fs::path older = dir_ / "server.1.log";
  ASSERT_TRUE(fs::exists(older)) << log;
  EXPECT_LE(fs::file_size(dir_ / "server.log"), 16u * 1024u);
  EXPECT_LE(fs::file_size(older), 16u * 1024u);
  std::string both = ReadFile(older) + log;
  int repeated = Count(both, "COM1: Unexpected message received from slave:5\r\n");
  EXPECT_GE(repeated, 1) << both;
  EXPECT_LE(repeated, 5) << both;
  for (char ch : both) {
    auto c = static_cast<unsigned char>(ch);
    ASSERT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n') << static_cast<int>(c);
  }
}

TEST_F(QrbBusServer, StatusFollowsTheSlaveAndDirectReturnsTheReplyText) {
  Child& sim = StartSimulator("COM1", kSlaves);
  StartServer(kConfig);
    std::thread silencer([&] {
    // Once the client saw STATUS 1, the slave falls silent; later it speaks again.
    for (int i = 0; i < 3000 && !fs::exists(dir_ / "client1.out"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 3000 && !Has(ReadFile(dir_ / "client1.out"), "DATA STATUS 1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sim.Say("silent 5 on");
    auto lostAfterUp = [&] {
      std::string text = ReadFile(dir_ / "client1.out");
      std::size_t up = text.find("DATA STATUS 1");
      return up != std::string::npos && text.find("DATA STATUS 0", up) != std::string::npos;
    };
    for (int i = 0; i < 6000 && !lostAfterUp(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sim.Say("silent 5 off");
  });
  int code = 0;
  std::string out = Client({"init:qrbbus:PORT=COM1 SLAVE=5", "advise:STATUS", "advise:S1.5", "wait:STATUS=1",
                            "wait:STATUS=0:20000", "wait:STATUS=1:60000", "advise:DIRECT", "poke:DIRECT=>5RF:", "count:DIRECT:1"},
                           &code);
  silencer.join();
  ASSERT_EQ(code, 0) << out;
  EXPECT_TRUE(Has(out, "ACK qrbbus PORT=COM1 SLAVE=5")) << out << Transcript("COM1").substr(0, 3000);
  EXPECT_TRUE(Has(out, "DATA DIRECT ")) << out;
  EXPECT_TRUE(Has(out, "VKX720")) << out;
}

TEST_F(QrbBusServer, TopicsShareLinesAndStationsAndBadTopicsAreRefused) {
  StartSimulator("COM1", kSlaves);
  StartSimulator("COM2", kSlaves);
  StartServer(kConfig);
  int code = 0;
  std::string out = Client({"init:QRBBUS:T1", "advise:S1.5", "init:QRBBUS:T2", "advise:S1.5", "wait:S1.5=1.5",
                            "use:1", "wait:S1.5=1.5", "init:QRBBUS:T3", "request:S.3", "init:QRBBUS:PORT=COM2 SLAVE=5",
                            "request:S1.5", "refuse:QRBBUS:PORT=COM1 BITRATE=1234", "refuse:QRBBUS:NoSuchTopic",
                            "refuse:OTHER:T1", "use:1", "terminate", "use:2", "request:S1.5"},
                           &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_TRUE(Has(out, "REPLY S.3 7")) << out;  // T3: Interface=2 is COM2, slave 7
  EXPECT_TRUE(Has(out, "NO ANSWER QRBBUS PORT=COM1 BITRATE=1234")) << out;
  EXPECT_TRUE(Has(out, "NO ANSWER QRBBUS NoSuchTopic")) << out;
  EXPECT_TRUE(Has(out, "NO ANSWER OTHER T1")) << out;
  std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "One or more invalid parameters found in: 'PORT=COM1 BITRATE=1234'")) << log;
  EXPECT_TRUE(Has(log, "Unknown topic \"NoSuchTopic\"")) << log;
  // One COM1 line for T1 and T2, one COM2 line for T3 and the direct topic.
  EXPECT_EQ(Count(log, "Connected to port COM1"), 1) << log;
  EXPECT_EQ(Count(log, "Connected to port COM2"), 1) << log;
  // The send trace of [Debug] ShowSend=1, CR shown as " CR".
  EXPECT_TRUE(Has(log, "COM1: S(")) << log;
  EXPECT_TRUE(Has(log, " CR")) << log;
}

TEST_F(QrbBusServer, APortFreedByItsLastTopicOpensAgainForTheNextClient) {
  StartSimulator("COM1", kSlaves);
  StartServer(kConfig);
  // Each client's conversation is the port's only topic: when it ends the port
  // is freed, and the next client's initiate must open it again.
  for (int round = 1; round <= 3; ++round) {
    int code = 0;
    std::string out =
        Client({"init:QRBBUS:T1", "advise:S1.5", "wait:S1.5=1.5", "request:S.2", "terminate"}, &code);
    ASSERT_EQ(code, 0) << "client " << round << "\n" << out << ServerLog();
    EXPECT_TRUE(Has(out, "REPLY S.2 2")) << out;
  }
  std::string log = ServerLog();
  EXPECT_FALSE(Has(log, "Cannot configure port COM1")) << log;
  EXPECT_EQ(Count(log, "Connected to port COM1"), 3) << log;
}

TEST_F(QrbBusServer, ExitClosesTheServerWhichWritesItsPlacementAndDebugSwitches) {
  StartSimulator("COM1", kSlaves);
  StartServer(kConfig);
  int code = 0;
  std::string out = Client({"init:QRBBUS:T1", "advise:S1.5", "wait:S1.5=1.5", "execute:exit", "ended"}, &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_TRUE(Has(out, "ACK+ EXECUTE exit")) << out;
  EXPECT_EQ(server_->Wait(20000), 0);
  std::string config = ReadFile(ConfigFile());
  for (const char* key : {"WinIconic=0", "WinFullScreen=0", "WinLeft=", "WinBottom=", "ShowSend=1", "ShowErrors=1",
                          "ShowEvents=0", "ShowReceive=0"})
    EXPECT_TRUE(Has(config, key)) << key << "\n" << config;
  std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "DDE I/O Server for the Varnel QRB Bus protocol - Version 1.03.07")) << log;
  EXPECT_TRUE(Has(log, "Terminating")) << log;
}

TEST_F(QrbBusServer, AClockChangeMakesSyncOnTimechangePortsBroadcastAtTheirNextTick) {
  StartSimulator("COM1", kSlaves);
  std::string config = kConfig;
  config.replace(config.find("[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0"),
                 std::string("[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0").size(),
                 "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=1");
  StartServer(config);
  // A client keeps the line open until the test ends (or the server ends
  // its conversation).
  Child client("tqv-ddeclient", {"init:QRBBUS:T1", "advise:S1.5", "ended:120000"}, dir_ / "client.out");
  auto broadcasts = [&] { return Count(Transcript("COM1"), ">900W"); };
  // Requests to the slave after the first broadcast.
  auto requestsAfterBroadcast = [&] {
    const std::string t = Transcript("COM1");
    const std::size_t at = t.find(">900W");
    return at == std::string::npos ? 0 : Count(t.substr(at), ">5");
  };
  // One broadcast when the line opens, then none while the clock stays,
  // however many requests the line carries meanwhile.
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return broadcasts() >= 1; })) << Transcript("COM1");
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return requestsAfterBroadcast() >= 3; })) << Transcript("COM1");
  EXPECT_EQ(broadcasts(), 1) << Transcript("COM1");
  // The session tells every top-level window that the system time was set.
  ASSERT_TRUE(FindWindowA("QRBBUS", nullptr));
  ASSERT_TRUE(tqv::session::AnnounceTimeChange());
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return broadcasts() >= 2; })) << Transcript("COM1");
  EXPECT_EQ(broadcasts(), 2) << Transcript("COM1");
}

TEST_F(QrbBusServer, ConfigurationIsReadOnlyWhileAClientUsesATopic) {
  namespace remote = tqv::ui::remote;
  StartSimulator("COM1", kSlaves);
  StartServer(kConfig);
  auto client = std::make_unique<Child>("tqv-ddeclient", std::vector<std::string>{"init:QRBBUS:T1", "sleep:12000"},
                                        dir_ / "client.out");
  for (int i = 0; i < 2000 && !Has(ReadFile(dir_ / "client.out"), "ACK QRBBUS T1"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Has(ReadFile(dir_ / "client.out"), "ACK QRBBUS T1")) << ReadFile(dir_ / "client.out");
  remote::Client ui(20000);
  auto main = ui.Find(remote::WindowRef::Class("QRBBUS"), 20000);
  ASSERT_TRUE(main.ok()) << main.error;
  DWORD pid = 0;
  auto rows = ui.List();
  ASSERT_TRUE(rows.ok()) << rows.error;
  for (const auto& r : rows.value)
    if (r.hwnd == main.value) pid = r.pid;
  ASSERT_NE(pid, 0u);
  const auto window = remote::WindowRef::Handle(main.value);
  const auto list = remote::WindowRef::Caption("Interface Definition");
  const auto com1 = remote::WindowRef::Caption("Interface Definition - COM1");
  // Opens the interface list and COM1's dialog; whether OK can be used.
  auto okEnabled = [&]() -> bool {
    EXPECT_TRUE(ui.MenuCommand(window, 210).ok());
    EXPECT_TRUE(ui.Find(list, 20000).ok());
    auto names = ui.Items(list, remote::ControlRef::Id(101));
    EXPECT_TRUE(names.ok() && !names.value.empty() && names.value[0].columns.at(0) == "COM1 - [configured]");
    EXPECT_TRUE(ui.Click(list, remote::ControlRef::Id(103)).ok());
    EXPECT_TRUE(ui.Find(com1, 20000).ok());
    auto ok = ui.Describe(com1, remote::ControlRef::Id(1));
    EXPECT_TRUE(ok.ok()) << ok.error;
    EXPECT_TRUE(ui.Click(com1, remote::ControlRef::Id(2)).ok());
    EXPECT_TRUE(ui.Click(list, remote::ControlRef::Id(1)).ok());
    return ok.value.enabled;
  };
  ASSERT_TRUE(ui.AnswerButtonByText(pid, "Configuration is not allowed while topics are in use.", 1).ok());
  EXPECT_FALSE(okEnabled()) << "a topic is in use";
  auto shown = ui.Transcript(pid);
  ASSERT_TRUE(shown.ok()) << shown.error;
  bool refused = false;
  for (const auto& s : shown.value)
    refused = refused || (s.kind == "MessageBox" && s.caption == "QRBBUS" &&
                          s.text == "Configuration is not allowed while topics are in use.");
  EXPECT_TRUE(refused);
  // The client ends (terminating its conversation): configuration is allowed again.
  EXPECT_EQ(client->Wait(60000), 0);
  bool allowed = false;
  for (int i = 0; i < 20 && !allowed; ++i) {
    allowed = okEnabled();
    if (!allowed) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(allowed);
}

}  // namespace
