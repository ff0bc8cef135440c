// Services: registrations in the registry, and the supervisor (on a thread
// of the test) starting and controlling the helper service program.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/log/debug_output.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/service/service_db.h"
#include "platform/service/supervisor.h"
#include "platform/testing/machine_folder.h"

namespace {

namespace fs = std::filesystem;
using tqv::service::Supervisor;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { tqv::service::SetAdministratorForTesting(1); }
  void TearDown() override {
    StopSupervisor();
    tqv::service::SetAdministratorForTesting(-1);
  }

  void StartSupervisor(int startWaitMs = 30000) {
    supervisor_ = std::make_unique<Supervisor>();
    supervisor_->SetTimeouts(startWaitMs, 30000, 20000);
    ASSERT_TRUE(supervisor_->Listen());
    thread_ = std::thread([this] { supervisor_->Serve(); });
  }
  void StopSupervisor() {
    if (!supervisor_) return;
    supervisor_->Stop();
    thread_.join();
    supervisor_.reset();
  }

  // Installs the helper service writing to its note file.
  SC_HANDLE Install(const std::string& name, DWORD start = SERVICE_DEMAND_START, const std::string& extra = "") {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_NE(manager, nullptr);
    std::string path = (tqv::testing::TestProgramsDir() / "tqv-service-test-helper").string() + " " + Notes(name).string() + extra;
    SC_HANDLE service = CreateServiceA(manager, name.c_str(), ("The " + name).c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL, path.c_str(), nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(service, nullptr) << GetLastError();
    CloseServiceHandle(manager);
    return service;
  }
  fs::path Notes(const std::string& name) { return machine_.root() / (name + ".notes"); }

  DWORD State(SC_HANDLE service) {
    SERVICE_STATUS s;
    EXPECT_TRUE(QueryServiceStatus(service, &s));
    return s.dwCurrentState;
  }
  bool WaitForState(SC_HANDLE service, DWORD state) {
    for (int i = 0; i < 1500; ++i) {
      if (State(service) == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  tqv::testing::FreshMachine machine_;
  std::unique_ptr<Supervisor> supervisor_;
  std::thread thread_;
};

TEST_F(ServiceTest, RegistrationIsKeptInTheRegistryAndOnlyAdministratorsChangeIt) {
  SC_HANDLE service = Install("Probe", SERVICE_AUTO_START);
  ASSERT_NE(service, nullptr);
  std::optional<tqv::service::ServiceConfig> c = tqv::service::ReadServiceConfig("PROBE");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "Probe");
  EXPECT_EQ(c->displayName, "The Probe");
  EXPECT_EQ(c->start, SERVICE_AUTO_START);
  EXPECT_EQ(c->type, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_FALSE(c->installedBy.empty());
  EXPECT_NE(c->imagePath.find("tqv-service-test-helper"), std::string::npos);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Probe", 0, KEY_READ, &key), 0);
  RegCloseKey(key);

  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  struct Case {
    const char* name;
    const char* path;
    DWORD error;
  } cases[] = {{"probe", "/bin/true", ERROR_SERVICE_EXISTS},
               {"a\\b", "/bin/true", ERROR_INVALID_NAME},
               {"..", "/bin/true", ERROR_INVALID_NAME},
               {"", "/bin/true", ERROR_INVALID_NAME},
               {"Empty", "", ERROR_INVALID_PARAMETER}};
  for (const Case& k : cases) {
    EXPECT_EQ(CreateServiceA(manager, k.name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                             SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, k.path, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr)
        << k.name;
    EXPECT_EQ(GetLastError(), k.error) << k.name;
  }
  // Not an administrator: no manager for creating, no delete.
  tqv::service::SetAdministratorForTesting(0);
  EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenSCManagerA("OTHERHOST", nullptr, SC_MANAGER_CONNECT), nullptr);
  tqv::service::SetAdministratorForTesting(1);

  // Without a supervisor nothing runs and nothing starts.
  EXPECT_EQ(State(service), SERVICE_STOPPED);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);

  EXPECT_TRUE(DeleteService(service));
  EXPECT_FALSE(tqv::service::ReadServiceConfig("Probe"));
  EXPECT_EQ(OpenServiceA(manager, "Probe", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_FALSE(CloseServiceHandle(service));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseServiceHandle(manager);
}

TEST_F(ServiceTest, SupervisorStartsAServiceAndHandsItsControlsToTheHandler) {
  StartSupervisor();
  SC_HANDLE service = Install("Helper");
  const char* args[] = {"one", "two"};
  ASSERT_TRUE(StartServiceA(service, 2, args)) << GetLastError();
  ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  struct Step {
    DWORD control;
    DWORD state;
  } steps[] = {{SERVICE_CONTROL_PAUSE, SERVICE_PAUSED},
               {SERVICE_CONTROL_INTERROGATE, SERVICE_PAUSED},
               {SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING}};
  for (const Step& s : steps) {
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(service, s.control, &status)) << s.control << " " << GetLastError();
    EXPECT_EQ(status.dwCurrentState, s.state) << s.control;
  }
  SERVICE_STATUS status;
  EXPECT_FALSE(ControlService(service, 77, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(status.dwWin32ExitCode, 0u);
  EXPECT_EQ(ReadAll(Notes("Helper")), "main Helper one two\ncontrol 2\ncontrol 4\ncontrol 3\ncontrol 1\nstopped\n");
  // Stopped, it starts again.
  ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
  CloseServiceHandle(service);
}

TEST_F(ServiceTest, ProcessesThatEndOrNeverDispatchAreStoppedWithTheirError) {
  StartSupervisor(1500);
  SC_HANDLE aborting = Install("Aborting", SERVICE_DEMAND_START, " abort");
  ASSERT_TRUE(StartServiceA(aborting, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitForState(aborting, SERVICE_STOPPED));
  SERVICE_STATUS status;
  ASSERT_TRUE(QueryServiceStatus(aborting, &status));
  EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);

  // A program in a folder every user may write in could be another user's:
  // it is not started as this user's service.
  const fs::path open = machine_.root() / "open";
  fs::create_directories(open);
  fs::copy_file("/bin/true", open / "Quitter");
  fs::permissions(open, fs::perms::all);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  struct Case {
    const char* name;
    std::string path;
    DWORD error;
  } cases[] = {{"Sleeper", "/bin/sleep 60", ERROR_SERVICE_REQUEST_TIMEOUT},
               {"Quitter", "/bin/true", ERROR_SERVICE_REQUEST_TIMEOUT},
               {"Missing", "/no/such/program", ERROR_PATH_NOT_FOUND},
               {"Planted", (open / "Quitter").string(), ERROR_ACCESS_DENIED}};
  std::string told;
  tqv::log::SetDebugOutputCapture([&](std::string_view text) { told += text; });
  for (const Case& k : cases) {
    SC_HANDLE s = CreateServiceA(manager, k.name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, k.path.c_str(), nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(StartServiceA(s, 0, nullptr)) << k.name;
    EXPECT_EQ(GetLastError(), k.error) << k.name;
    EXPECT_EQ(State(s), SERVICE_STOPPED) << k.name;
    CloseServiceHandle(s);
  }
  tqv::log::SetDebugOutputCapture(nullptr);
  EXPECT_EQ(told, "Service Planted not started: " + open.string() + " may be written by other users (mode 0777)\n");
  CloseServiceHandle(manager);
  CloseServiceHandle(aborting);
  // A process the supervisor did not start has no dispatcher.
  SERVICE_TABLE_ENTRYA table[] = {{"x", [](DWORD, char**) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcherA(table));
  EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
}

TEST_F(ServiceTest, AutomaticServicesStartWithTheSupervisorAndGetShutdownAtItsEnd) {
  SC_HANDLE automatic = Install("Auto", SERVICE_AUTO_START);
  SC_HANDLE manual = Install("Manual", SERVICE_DEMAND_START);
  StartSupervisor();
  EXPECT_TRUE(supervisor_->StartAutomatic().empty());
  EXPECT_TRUE(WaitForState(automatic, SERVICE_RUNNING));
  EXPECT_EQ(State(manual), SERVICE_STOPPED);
  StopSupervisor();
  EXPECT_EQ(ReadAll(Notes("Auto")), "main Auto\ncontrol 5\nstopped\n");
  CloseServiceHandle(automatic);
  CloseServiceHandle(manual);
}

}  // namespace
