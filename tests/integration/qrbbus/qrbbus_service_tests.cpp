// QRBBus as a service of the machine's supervisor (tqv-service run): the
// install and remove keys, automatic start, topics served, the event log,
// Pause suspending the protocol, Stop running ProtClose, and desktop starts
// while the service runs or is stopped.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/eventlog/eventlog.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/serial/port_map.h"
#include "platform/service/service.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "qrbbus/app/qrb_texts.h"
#include "tests/integration/programs/run_program.h"

namespace {

namespace fs = std::filesystem;
using tqv::testing::BuildBin;
using tqv::testing::ReadFile;
using tqv::testing::RunProgram;
using tqv::testing::WriteFile;

constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\QRBBUS";
constexpr const char* kSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\QRBBUS";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string RegText(const char* key, const char* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != 0) return "<no key>";
  char data[1024] = {};
  DWORD type = 0, size = sizeof data - 2;
  LONG rc = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  if (rc != 0) return "<none>";
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  return std::string(data);  // a list: its first text
}

// The transcript's size once no request has come in for 400 ms (a request
// sent before the pause may still be on its way to the simulator under load);
// none when requests go on for 20 s.
std::optional<std::size_t> SizeOnceQuiet(const fs::path& transcript) {
  using Clock = std::chrono::steady_clock;
  std::size_t size = ReadFile(transcript).size();
  Clock::time_point changed = Clock::now();
  const bool quiet = tqv::testing::WaitUntil(
      [&] {
        const std::size_t now = ReadFile(transcript).size();
        if (now == size) return Clock::now() - changed >= std::chrono::milliseconds(400);
        size = now;
        changed = Clock::now();
        return false;
      },
      20000);
  return quiet ? std::optional<std::size_t>(size) : std::nullopt;
}

bool KeyExists(const char* key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != 0) return false;
  RegCloseKey(h);
  return true;
}

class QrbBusService : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = machine_.root() / "bus";
    fs::create_directories(dir_);
    fs::create_directories(machine_.driveC() / "WINDOWS");
  }
  void TearDown() override {
    if (supervisor_ && supervisor_->valid()) {
      ::kill(static_cast<pid_t>(supervisor_->id()), SIGTERM);
      if (!supervisor_->Wait(30000)) supervisor_->Terminate(1);
    }
    if (sim_ && sim_->valid()) {
      sim_->Terminate(1);
      sim_->Wait(5000);
    }
  }

  void WritePointerFile(int dependOnNetDde) {
    WriteFile(machine_.driveC() / "WINDOWS" / "QRBBUS.ini",
              "[QRBBUS]\r\nConfigurationFile=C:\\QRBBUS.INI\r\n[Service]\r\nDependOnNetDDE=" +
                  std::to_string(dependOnNetDde) + "\r\n");
  }

  // The slave answers 50 ms after a request.
  void StartSimulator() {
    WriteFile(dir_ / "sim.txt", "slave 5 id VKX720\npoint 5 1S5 1.5\npoint 5 0S2 2\ndelay 50\n");
    tqv::process::StartInfo info;
    info.program = (BuildBin() / "tqv-qrbsim").string();
    info.args = {"--config", (dir_ / "sim.txt").string(), "--transcript", (dir_ / "sim.transcript").string(),
                 "--info", (dir_ / "sim.info").string()};
    sim_ = tqv::process::Process::Start(info);
    ASSERT_TRUE(sim_);
    std::string device;
    for (int i = 0; i < 1000 && device.empty(); ++i) {
      std::string info = ReadFile(dir_ / "sim.info");
      std::size_t at = info.find("device=");
      if (at != std::string::npos && info.find('\n', at) != std::string::npos)
        device = info.substr(at + 7, info.find('\n', at) - at - 7);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(tqv::serial::MapPort(device, "COM1"));
  }

  void StartSupervisor() {
    tqv::process::StartInfo info;
    info.program = (BuildBin() / "tqv-service").string();
    info.args = {"run"};
    supervisor_ = tqv::process::Process::Start(info);
    ASSERT_TRUE(supervisor_);
  }

  SERVICE_STATUS Status() {
    SERVICE_STATUS s;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceA(manager, "QRBBUS", SERVICE_ALL_ACCESS);
    if (!service || !QueryServiceStatus(service, &s)) s.dwCurrentState = 0;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return s;
  }
  bool WaitForState(DWORD state) {
    for (int i = 0; i < 3000; ++i) {
      if (Status().dwCurrentState == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool Control(DWORD control, SERVICE_STATUS& status) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceA(manager, "QRBBUS", SERVICE_ALL_ACCESS);
    bool ok = service && ControlService(service, control, &status);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ok;
  }

  tqv::testing::FreshMachine machine_;
  fs::path dir_;
  std::optional<tqv::process::Process> sim_;
  std::optional<tqv::process::Process> supervisor_;
};

TEST_F(QrbBusService, InstallAndRemoveWriteAndDeleteTheServiceAndEventSourceKeys) {
  struct Case {
    int dependOnNetDde;
    const char* dependencies;
  } cases[] = {{1, "NetDDE"}, {0, "<none>"}};
  for (const Case& c : cases) {
    WritePointerFile(c.dependOnNetDde);
    tqv::testing::ProgramRun run = RunProgram("QRBBus", {"-install"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string image = RegText(kServiceKey, "ImagePath");
    EXPECT_TRUE(Has(image, "QRBBus")) << image;
    EXPECT_EQ(RegText(kServiceKey, "Start"), "2");
    EXPECT_EQ(RegText(kServiceKey, "Type"), "16");
    EXPECT_EQ(RegText(kServiceKey, "DisplayName"), "Varnel QRB Bus DDE Server");
    EXPECT_EQ(RegText(kServiceKey, "DependOnService"), c.dependencies);
    EXPECT_EQ(RegText(kSourceKey, "EventMessageFile"), image);
    EXPECT_EQ(RegText(kSourceKey, "TypesSupported"), "7");
    // Installed twice: the registration stays as it is.
    EXPECT_EQ(RunProgram("QRBBus", {"-install"}).exitCode, 0);
    run = RunProgram("QRBBus", {"-REMOVE"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(KeyExists(kServiceKey));
    EXPECT_FALSE(KeyExists(kSourceKey));
  }
}

TEST_F(QrbBusService, RunsUnderTheSupervisorPausesStopsThroughProtCloseAndAnswersDesktopStarts) {
  StartSimulator();
  WritePointerFile(1);
  WriteFile(machine_.driveC() / "QRBBUS.INI",
            "[QRBBUS]\r\nProtocolTimer=20\r\nValidDataTimeout=20000\r\n"
            "[COM1:]\r\nBaudRate=9600\r\nTimeSyncRate=0\r\nSyncOnTimechange=0\r\nEventFile=\r\n"
            "[Topic T1]\r\nInterface=COM1\r\nSlave=5\r\nUpdateInterval=300\r\n");
  ASSERT_EQ(RunProgram("QRBBus", {"-install"}).exitCode, 0);
  // An automatic service: it starts with the supervisor.
  StartSupervisor();
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));

  // A client holds T1 (and so the line) through the pauses below, until
  // the service's stop ends its conversation.
  std::thread holder([] {
    RunProgram("tqv-ddeclient",
               {"init:QRBBUS:T1", "advise:S1.5", "advise:C", "wait:S1.5=1.5:30000", "ended:180000"}, {}, 240000);
  });
  struct Joiner {
    std::thread& thread;
    ~Joiner() { thread.join(); }
  } joinHolder{holder};
  // The holder's polling is on the line before the next client comes and goes.
  for (int i = 0; i < 3000 && ReadFile(dir_ / "sim.transcript").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tqv::testing::ProgramRun client = RunProgram(
      "tqv-ddeclient", {"init:QRBBUS:T1", "request:S1.5", "refuse:QRBBUS:PORT=COM1 BITRATE=1234"}, {}, 120000);
  ASSERT_EQ(client.exitCode, 0) << client.output;
  EXPECT_TRUE(Has(client.output, "REPLY S1.5 1.5")) << client.output;

  // A desktop start while the service runs, answering No: it ends and the
  // service goes on.
  tqv::testing::ProgramRun desktop = RunProgram("QRBBus", {}, {{"TQV_MSGBOX_ANSWER", "no"}});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
  EXPECT_EQ(Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

  // Pause suspends the protocol: once the request on its way at the pause
  // has come in, the line stays quiet until Continue. Each pause is longer
  // than the reply time-out; after it, a request goes out once and waits for
  // its answer (the slave answers after 50 ms).
  SERVICE_STATUS status;
  for (int cycle = 0; cycle < 8; ++cycle) {
    ASSERT_TRUE(Control(SERVICE_CONTROL_PAUSE, status)) << GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED));
    std::optional<std::size_t> settled = SizeOnceQuiet(dir_ / "sim.transcript");
    ASSERT_TRUE(settled) << "requests go on after the pause";
    std::size_t quiet = *settled;
    std::this_thread::sleep_for(std::chrono::milliseconds(cycle == 0 ? 1500 : 600));
    EXPECT_EQ(ReadFile(dir_ / "sim.transcript").size(), quiet);
    ASSERT_TRUE(Control(SERVICE_CONTROL_CONTINUE, status)) << GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    bool grew = false;
    for (int i = 0; i < 500 && !grew; ++i) {
      grew = ReadFile(dir_ / "sim.transcript").size() > quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(grew) << ReadFile(machine_.root() / "log" / "ddeserver.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + 37 * cycle));
  }
  // A request sent twice is answered twice: the second answer is one nobody
  // asked for. (The simulator answers one request at a time, so its
  // transcript cannot show two requests on the line at once.)
  std::string log = ReadFile(machine_.root() / "log" / "ddeserver.log");
  EXPECT_FALSE(Has(log, "Unexpected message received")) << log;
  EXPECT_FALSE(Has(log, "No reply from slave")) << log;

  // Stop: ProtClose writes the placement and [Debug] and logs "Terminating".
  ASSERT_TRUE(Control(SERVICE_CONTROL_STOP, status)) << GetLastError();
  ASSERT_TRUE(WaitForState(SERVICE_STOPPED)) << ReadFile(machine_.root() / "log" / "ddeserver.log");
  EXPECT_EQ(Status().dwWin32ExitCode, 0u);
  std::string config = ReadFile(machine_.driveC() / "QRBBUS.INI");
  EXPECT_TRUE(Has(config, "WinLeft=")) << config;
  EXPECT_TRUE(Has(config, "[Debug]")) << config;
  EXPECT_TRUE(Has(ReadFile(machine_.root() / "log" / "ddeserver.log"), "Terminating"));

  // The event log has the texts with their types and categories.
  std::string events = ReadFile(tqv::eventlog::LogFile());
  EXPECT_TRUE(Has(events, "\tInformation\tQRBBUS\t0\t0x60040000\tDDE I/O Server for the Varnel QRB Bus protocol"))
      << events;
  EXPECT_TRUE(Has(events, "\tWarning\tQRBBUS\t" + std::to_string(qrbbus::txt::kInvalidParameters.id - 1) +
                              "\t0xA0040000\tOne or more invalid parameters found in: 'PORT=COM1 BITRATE=1234'"))
      << events;
  EXPECT_TRUE(Has(events, "\tInformation\tQRBBUS\t0\t0x60040000\tTerminating")) << events;

  // Desktop starts answering Yes: the stopped service is started, the
  // running one stopped.
  desktop = RunProgram("QRBBus", {}, {{"TQV_MSGBOX_ANSWER", "yes"}});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
  EXPECT_TRUE(WaitForState(SERVICE_RUNNING));
  desktop = RunProgram("QRBBus", {}, {{"TQV_MSGBOX_ANSWER", "yes"}});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
  EXPECT_TRUE(WaitForState(SERVICE_STOPPED)) << desktop.output << ReadFile(tqv::eventlog::LogFile())
                                             << ReadFile(machine_.root() / "log" / "ddeserver.log");

  tqv::testing::ProgramRun removed = RunProgram("QRBBus", {"-remove"});
  EXPECT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_FALSE(KeyExists(kServiceKey));
}

}  // namespace
