// QRBBus as a process: the slave simulator on a pseudo-terminal mapped as a
// COM port, the server with a configuration file on drive C:, and the DDE
// client program, whose printed lines the tests read.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/port_map.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "qrbbus/server/server_menu.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tqv::testing::BuildBin;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// A program of build/bin with its standard output in a file and, when asked,
// its standard input on a pipe.
class Child {
 public:
  Child(const std::string& name, const std::vector<std::string>& args, const fs::path& out, bool pipeInput = false) {
    std::vector<std::string> all{(BuildBin() / name).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (pipeInput && pipe(fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
      posix_spawn_file_actions_addclose(&actions, fds[1]);
      input_ = fds[1];
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    if (error != 0) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(error);
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (fds[0] >= 0) close(fds[0]);
  }
  ~Child() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      Wait(5000);
      if (!ended_) kill(pid_, SIGKILL);
      Wait(5000);
    }
  }
  void Say(const std::string& line) {
    std::string text = line + "\n";
    if (input_ >= 0) (void)!write(input_, text.data(), text.size());
  }
  // Waits for the end; the exit code, or -1 when it did not end in time.
  int Wait(int ms) {
    for (int i = 0; i <= ms / 10 && !ended_; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended_ ? code_ : -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

std::string WaitForValue(const fs::path& file, const std::string& key) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class QrbBusServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = machine_.root() / "bus";
    fs::create_directories(dir_);
  }

  // A simulator with the script, mapped as the port.
  Child& StartSimulator(const std::string& port, const std::string& script) {
    std::string tag = port;
    WriteFile(dir_ / (tag + ".txt"), script);
    sims_.push_back(std::make_unique<Child>(
        "tqv-qrbsim",
        std::vector<std::string>{"--config", (dir_ / (tag + ".txt")).string(), "--transcript",
                                 (dir_ / (tag + ".transcript")).string(), "--info", (dir_ / (tag + ".info")).string()},
        dir_ / (tag + ".out"), true));
    std::string device = WaitForValue(dir_ / (tag + ".info"), "device");
    EXPECT_FALSE(device.empty());
    EXPECT_TRUE(tqv::serial::MapPort(device, port));
    return *sims_.back();
  }
  std::string Transcript(const std::string& port) { return ReadFile(dir_ / (port + ".transcript")); }

  fs::path ConfigFile() { return machine_.driveC() / "QRBBUS.INI"; }

  void StartServer(const std::string& config, const std::vector<std::string>& extra = {}) {
    WriteFile(ConfigFile(), config);
    std::vector<std::string> args{"/D:C:\\QRBBUS.INI"};
    args.insert(args.end(), extra.begin(), extra.end());
    setenv("TQV_DDEKIT_LOG", (dir_ / "server.log").c_str(), 1);
    server_ = std::make_unique<Child>("QRBBus", args, dir_ / "server.out");
    ASSERT_TRUE(server_->started());
  }
  std::string ServerLog() { return ReadFile(dir_ / "server.log"); }

  // Runs the client with the steps; its output, and its exit code in *code.
  std::string Client(const std::vector<std::string>& steps, int* code = nullptr) {
    fs::path out = dir_ / ("client" + std::to_string(++clients_) + ".out");
    Child client("tqv-ddeclient", steps, out);
    int rc = client.Wait(120000);
    if (code) *code = rc;
    return ReadFile(out);
  }

  tqv::testing::FreshMachine machine_;
  fs::path dir_;
  std::vector<std::unique_ptr<Child>> sims_;
  std::unique_ptr<Child> server_;
  int clients_ = 0;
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
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(log, "Connected to port COM1"), 1) << log;
  EXPECT_EQ(count(log, "Connected to port COM2"), 1) << log;
  // The send trace of [Debug] ShowSend=1, CR shown as " CR".
  EXPECT_TRUE(Has(log, "COM1: S(")) << log;
  EXPECT_TRUE(Has(log, " CR")) << log;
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
  // A client keeps the line open meanwhile.
  Child client("tqv-ddeclient", {"init:QRBBUS:T1", "advise:S1.5", "sleep:15000"}, dir_ / "client.out");
  auto broadcasts = [&] {
    std::string t = Transcript("COM1");
    int n = 0;
    for (std::size_t at = t.find(">900W"); at != std::string::npos; at = t.find(">900W", at + 1)) ++n;
    return n;
  };
  // One broadcast when the line opens, then none while the clock stays.
  for (int i = 0; i < 1000 && broadcasts() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(broadcasts(), 1) << Transcript("COM1");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(broadcasts(), 1) << Transcript("COM1");
  // The session tells every top-level window that the system time was set.
  ASSERT_TRUE(FindWindowA("QRBBUS", nullptr));
  ASSERT_TRUE(tqv::session::AnnounceTimeChange());
  for (int i = 0; i < 1000 && broadcasts() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
