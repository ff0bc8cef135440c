// The program's side of a service: the dispatcher's connection to the
// supervisor, the service main thread, the control handler and the status
// reports.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/service/service.h"
#include "platform/service/wire.h"

struct ServiceStatusHandleTag {};

namespace {

using namespace tqv::service;

struct Dispatcher {
  std::mutex writeMutex;
  int fd = -1;
  std::string name;
  std::atomic<LPHANDLER_FUNCTION> handler{nullptr};
  std::atomic<bool> stopped{false};
  std::atomic<bool> mainDone{false};
};

Dispatcher& D() {
  static Dispatcher d;
  return d;
}

ServiceStatusHandleTag theStatusHandle;

bool Send(const std::string& line) {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> lock(d.writeMutex);
  return d.fd >= 0 && wire::SendLine(d.fd, line);
}

}  // namespace

BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table) {
  if (!table || !table[0].lpServiceProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Dispatcher& d = D();
  int fd = wire::Connect();
  std::optional<std::string> answer;
  wire::LineReader reader(fd);
  if (fd >= 0 && wire::SendLine(fd, "dispatch")) answer = reader.Next(10000);
  std::vector<std::string> f = answer ? wire::Split(*answer) : std::vector<std::string>{};
  if (f.size() < 2 || f[0] != "ok") {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(d.writeMutex);
    d.fd = fd;
    d.name = f[1];
  }
  d.stopped = false;
  d.mainDone = false;
  // The main function's arguments: the service's name, then the start's.
  std::vector<std::string> args(f.begin() + 1, f.end());
  std::thread main([&d, args, proc = table[0].lpServiceProc]() mutable {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    proc(static_cast<DWORD>(args.size()), argv.data());
    d.mainDone = true;
  });
  bool shutdownSent = false;
  for (;;) {
    if (d.stopped && d.mainDone) break;
    std::optional<std::string> line = reader.Next(100);
    if (!line) {
      // A time-out only looks at the flags again; the supervisor's end is
      // the machine's shutdown.
      char probe;
      ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        if (!shutdownSent && !d.stopped)
          if (LPHANDLER_FUNCTION h = d.handler.load()) h(SERVICE_CONTROL_SHUTDOWN);
        shutdownSent = true;
        if (d.mainDone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    std::vector<std::string> c = wire::Split(*line);
    if (c.size() == 2 && c[0] == "control") {
      DWORD code = static_cast<DWORD>(std::strtoul(c[1].c_str(), nullptr, 10));
      if (LPHANDLER_FUNCTION h = d.handler.load()) h(code);
      Send("done");
    }
  }
  main.join();
  {
    std::lock_guard<std::mutex> lock(d.writeMutex);
    ::close(d.fd);
    d.fd = -1;
  }
  d.handler = nullptr;
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(const char*, LPHANDLER_FUNCTION handler) {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> lock(d.writeMutex);
  if (d.fd < 0 || !handler) {
    SetLastError(d.fd < 0 ? ERROR_FAILED_SERVICE_CONTROLLER_CONNECT : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  d.handler = handler;
  return &theStatusHandle;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status) {
  if (handle != &theStatusHandle || !status) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::vector<std::string> f{"status"};
  for (std::string& s : wire::StatusFields(*status)) f.push_back(std::move(s));
  if (!Send(wire::Join(f))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (status->dwCurrentState == SERVICE_STOPPED) D().stopped = true;
  return TRUE;
}
