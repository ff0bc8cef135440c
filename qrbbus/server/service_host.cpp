// QRBBus as a service: install, remove, the service main function, the
// control handler and the stop that waits for the server's orderly close.
#include "qrbbus/server/service_host.h"

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/eventlog/eventlog.h"
#include "platform/fs/file_api.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/session/queue.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/server/qrb_server.h"

namespace qrbbus {

namespace {

void Box(const std::string& caption, const char* text, UINT icon) {
  // No owner window and system-modal, since these boxes appear outside any server window.
  MessageBoxA(nullptr, text, caption.c_str(), MB_OK | icon | MB_SYSTEMMODAL);
}

std::string OwnPath() {
  char path[MAX_PATH * 4] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // Uses the returned length, so a failed call (0) gives an empty path.
  std::string own(path, n);
  // Quoted, so that a folder with blanks cannot name another program.
  return own.find(' ') == std::string::npos ? own : "\"" + own + "\"";
}

// --- the service's state, shared by the service main function, the control
// handler (the dispatcher's thread) and the server thread.
struct ServiceState {
  std::string commandLine;
  std::string name;
  // Set by the service main function. Every status report goes through it.
  SERVICE_STATUS_HANDLE handle = nullptr;
  // Guards status, which the control handler and the service main function both read and report.
  std::mutex statusMutex;
  SERVICE_STATUS status;
  // Guards stopEvent, serverDone and server. changed is notified whenever stopEvent or serverDone
  // is set.
  std::mutex mutex;
  std::condition_variable changed;
  bool stopEvent = false;
  // Set only after the server object is destroyed, so waiting for it covers ProtClose and the
  // destructor.
  bool serverDone = false;
  QrbServer* server = nullptr;  // while it lives, under mutex
};

ServiceState& S() {
  // A function-local static, built on its first call; C++ makes that initialization thread-safe.
  static ServiceState s;
  return s;
}

void Report(DWORD state, DWORD checkPoint, DWORD waitHint, DWORD exitCode = 0) {
  ServiceState& s = S();
  std::lock_guard<std::mutex> lock(s.statusMutex);
  s.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.status.dwCurrentState = state;
  // While start is pending or the service is stopped, it accepts no controls. In other states it
  // accepts stop, pause/continue and shutdown.
  s.status.dwControlsAccepted = (state == SERVICE_START_PENDING || state == SERVICE_STOPPED)
                                    ? 0
                                    : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  s.status.dwWin32ExitCode = exitCode;
  s.status.dwCheckPoint = checkPoint;
  s.status.dwWaitHint = waitHint;
  SetServiceStatus(s.handle, &s.status);
}

DWORD CurrentState() {
  std::lock_guard<std::mutex> lock(S().statusMutex);
  return S().status.dwCurrentState;
}

void ReportCurrent() {
  ServiceState& s = S();
  std::lock_guard<std::mutex> lock(s.statusMutex);
  SetServiceStatus(s.handle, &s.status);
}

void SetStopEvent() {
  ServiceState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stopEvent = true;
  s.changed.notify_all();
}

void WithServer(void (QrbServer::*call)()) {
  ServiceState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The mutex is held across the call, so ServerThread cannot clear the pointer and destroy the
  // server mid-call. Without a server, nothing happens and the caller's status report still
  // follows.
  if (s.server) (s.server->*call)();
}

// A control that does not apply in the current state reports that state.
void Handler(DWORD control) {
  DWORD state = CurrentState();
  switch (control) {
    case SERVICE_CONTROL_STOP:
      // A paused server stops as well: it still holds its lines.
      if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) SetStopEvent();
      else ReportCurrent();
      return;
    case SERVICE_CONTROL_PAUSE:
      // Pause applies only while running, and continue only while paused. Other states break out
      // and resend the current status.
      if (state != SERVICE_RUNNING) break;
      Report(SERVICE_PAUSE_PENDING, 1, 20000);
      WithServer(&QrbServer::Suspend);
      Report(SERVICE_PAUSED, 0, 0);
      return;
    case SERVICE_CONTROL_CONTINUE:
      if (state != SERVICE_PAUSED) break;
      Report(SERVICE_CONTINUE_PENDING, 1, 20000);
      WithServer(&QrbServer::Resume);
      Report(SERVICE_RUNNING, 0, 0);
      return;
    case SERVICE_CONTROL_SHUTDOWN:
      // Shutdown sets the stop event whatever the current state.
      SetStopEvent();
      return;
    default:
      break;
  }
  ReportCurrent();
}

void ServerThread() {
  ServiceState& s = S();
  {
    QrbServer server(s.commandLine);
    server.SetServiceMode(true);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // Published under the mutex before Run, so the handler's pause and continue and StopServer
      // can reach the server while it runs.
      s.server = &server;
    }
    server.Run();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Cleared before the inner scope ends, so no other thread calls into the server while it is
    // being destroyed.
    s.server = nullptr;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.serverDone = true;
  // Setting stopEvent here also wakes the service main function when the server ends on its own,
  // for example after an EXIT execute.
  s.stopEvent = true;
  s.changed.notify_all();
}

// Stops the server thread: WM_CLOSE once a second, up to kCloseRepostCount
// times, until the window is gone; then the orderly close (ProtClose saves
// the settings and closes the lines' files) is waited for, and only when it
// does not end in time is the process ended.
bool StopServer(std::thread& thread) {
  ServiceState& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (int i = 0; i < kCloseRepostCount && !s.serverDone; ++i) {
    // Null until the server is published and ProtInit has run. In that case this round only waits.
    HWND main = s.server ? s.server->PublishedMainWindow() : nullptr;
    // A failed post means the window is gone, so the loop stops reposting and moves on to the
    // longer wait.
    if (main && !PostMessageA(main, WM_CLOSE, 0, 0)) break;  // gone: its close is under way
    s.changed.wait_for(lock, std::chrono::seconds(1), [&] { return s.serverDone; });
  }
  // Returns at once if the server is already done. Otherwise it gives the orderly close
  // kOrderlyCloseWaitMs more.
  s.changed.wait_for(lock, std::chrono::milliseconds(kOrderlyCloseWaitMs), [&] { return s.serverDone; });
  bool done = s.serverDone;
  lock.unlock();
  // Joins only a finished thread. A thread that is still running is left to the caller, which ends
  // the process.
  if (done) thread.join();
  return done;
}

void WINAPI_ServiceMain(DWORD, char**) {
  ServiceState& s = S();
  s.handle = RegisterServiceCtrlHandlerA(s.name.c_str(), Handler);
  // Without a handle no status can be reported, so the service main function simply returns.
  if (!s.handle) return;
  Report(SERVICE_START_PENDING, 1, 5000);
  Report(SERVICE_START_PENDING, 2, 20000);
  std::thread server(ServerThread);
  // Reported as running once the thread starts, without waiting for ProtInit.
  Report(SERVICE_RUNNING, 0, 0);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&] { return s.stopEvent; });
  }
  Report(SERVICE_STOP_PENDING, 1, 60000);
  if (!StopServer(server)) {
    Report(SERVICE_STOPPED, 0, 0, ERROR_PROCESS_ABORTED);
    std::_Exit(1);  // the server thread never let go: end without waiting for it
  }
  Report(SERVICE_STOP_PENDING, 2, 5000);
  Report(SERVICE_STOPPED, 0, 0);
}

struct EventSource {
  HANDLE handle = nullptr;
  // Deregistered when the last shared copy goes, which is when the log drops the event sink that
  // captured it.
  ~EventSource() {
    if (handle) DeregisterEventSource(handle);
  }
};

}  // namespace

std::string ServiceNameFor(const std::string& commandLine) {
  QrbLog log;
  BusConfig config(log);
  config.Load(commandLine);
  // Uses a throwaway log and configuration. The 19-character cap matches the event source name
  // SetServiceMode registers.
  return config.DriverName().substr(0, 19);
}

ServiceFacts QueryServiceFacts(const std::string& serviceName) {
  ServiceFacts facts;
  // The administrator flag is always filled. installed and state are set only if the manager and
  // service both open and the query succeeds.
  facts.administrator = IsUserAnAdmin() != FALSE;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return facts;
  if (SC_HANDLE service = OpenServiceA(manager, serviceName.c_str(), SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status;
    if (QueryServiceStatus(service, &status)) {
      facts.installed = true;
      facts.state = status.dwCurrentState;
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return facts;
}

std::string EventSourceKey(const std::string& serviceName) {
  return std::string(tqv::eventlog::kApplicationSourcesKey) + "\\" + serviceName;
}

void InstallService(const std::string& serviceName, const std::string& pointerFile) {
  if (!IsUserAnAdmin()) {
    Box(serviceName, kNoRightsInstall, MB_ICONSTOP);
    return;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return;
  std::string display = std::string(txt::kLongTitle.text).substr(0, 63);
  // Reads the DependOnNetDDE key under the Service section of the pointer file; a missing key
  // counts as 1, which means depend on NetDDE.
  bool netDde = GetPrivateProfileIntA("Service", "DependOnNetDDE", 1, pointerFile.c_str()) != 0;
  // The literal's explicit NUL plus its implicit one make the double-terminated list that
  // CreateServiceA expects for dependencies.
  static const char kNetDde[] = "NetDDE\0";
  std::string path = OwnPath();
  SC_HANDLE service = CreateServiceA(manager, serviceName.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                     path.c_str(), nullptr, nullptr, netDde ? kNetDde : nullptr, nullptr, nullptr);
  CloseServiceHandle(manager);
  if (!service) return;
  CloseServiceHandle(service);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, EventSourceKey(serviceName).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) == 0) {
    RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    // 7 is the error, warning and information types together, the three types EventEntryFor
    // produces.
    DWORD types = 7;
    RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof types);
    RegCloseKey(key);
  }
  Box(serviceName, kInstalled, MB_ICONINFORMATION);
}

void RemoveService(const std::string& serviceName) {
  if (!IsUserAnAdmin()) {
    Box(serviceName, kNoRightsRemove, MB_ICONSTOP);
    return;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  SC_HANDLE service = OpenServiceA(manager, serviceName.c_str(), SERVICE_ALL_ACCESS);
  CloseServiceHandle(manager);
  if (!service) return;
  SERVICE_STATUS status;
  // If the status query fails, deletion is tried without a stop.
  if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    // Every 500 ms until it is stopped (a service that never stops is given
    // up after two minutes, and its registration stays).
    for (int i = 0; i < 240 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!QueryServiceStatus(service, &status)) break;
    }
    if (status.dwCurrentState != SERVICE_STOPPED) {
      CloseServiceHandle(service);
      return;
    }
  }
  BOOL deleted = DeleteService(service);
  CloseServiceHandle(service);
  if (!deleted) return;
  // The event source key is removed only after the service is deleted.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, EventSourceKey(serviceName).c_str());
  Box(serviceName, kRemoved, MB_ICONINFORMATION);
}

void StartServiceNow(const std::string& serviceName) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceA(manager, serviceName.c_str(), SERVICE_START)) {
    // Does not wait for the service to reach its new state.
    StartServiceA(service, 0, nullptr);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

void StopServiceNow(const std::string& serviceName) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceA(manager, serviceName.c_str(), SERVICE_STOP)) {
    SERVICE_STATUS status;
    // Sends the stop and returns without waiting for the service to stop.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

int RunAsService(const std::string& commandLine) {
  ServiceState& s = S();
  // Set before the dispatcher starts, because the service main function and ServerThread read
  // these fields. The dispatcher blocks until the service has stopped.
  s.commandLine = commandLine;
  s.name = ServiceNameFor(commandLine);
  SERVICE_TABLE_ENTRYA table[] = {{s.name.c_str(), WINAPI_ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

EventEntry EventEntryFor(int code) {
  // Codes map to three ranges, each with the offset within its range: above 40000 is an error,
  // 20001 to 40000 a warning, and anything lower information. So 40001 gives 0, 20005 gives 4 and
  // 1 gives 0.
  if (code > 40000) return {EVENTLOG_ERROR_TYPE, 0xE0040000u, static_cast<WORD>(code - 40001)};
  if (code > 20000) return {EVENTLOG_WARNING_TYPE, 0xA0040000u, static_cast<WORD>(code - 20001)};
  return {EVENTLOG_INFORMATION_TYPE, 0x60040000u, static_cast<WORD>(code - 1)};
}

void QrbServer::SetServiceMode(bool on) {
  serviceMode_ = on;
  if (!on) {
    log_.SetEventLog(nullptr);
    return;
  }
  auto source = std::make_shared<EventSource>();
  // The event source is named by the first 19 characters of the driver name, which loads the
  // configuration if needed. If registration fails, the handle stays null and the sink drops every
  // entry.
  source->handle = RegisterEventSourceA(nullptr, ProtGetDriverName().substr(0, 19).c_str());
  // The sink shares ownership of the source, so the handle stays valid as long as the log keeps
  // the sink.
  log_.SetEventLog([source](int code, std::string_view text) {
    if (!source->handle) return;
    EventEntry e = EventEntryFor(code);
    std::string line(text);
    const char* strings[] = {line.c_str()};
    // Each entry carries exactly one insertion string, the text, and no binary data.
    ReportEventA(source->handle, e.type, e.category, e.messageId, nullptr, 1, 0, strings, nullptr);
  });
}

}  // namespace qrbbus
