// A service program for the tests: it runs as a service through the
// dispatcher and appends what happens to the file named by its first
// argument ("main NAME ARGS...", "control N", "stopped"). A second argument
// "abort" makes it end without reporting SERVICE_STOPPED once running.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/service/service.h"

namespace {

std::string g_file;
bool g_abort = false;
SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status;
std::atomic<bool> g_stop{false};

void Note(const std::string& line) {
  std::ofstream out(g_file, std::ios::app);
  out << line << "\n";
}

void Report(DWORD state) {
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted =
      state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  SetServiceStatus(g_handle, &g_status);
}

void Handler(DWORD control) {
  Note("control " + std::to_string(control));
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) g_stop = true;
  if (control == SERVICE_CONTROL_PAUSE) Report(SERVICE_PAUSED);
  if (control == SERVICE_CONTROL_CONTINUE) Report(SERVICE_RUNNING);
  if (control == SERVICE_CONTROL_INTERROGATE) SetServiceStatus(g_handle, &g_status);
}

void Main(DWORD argc, char** argv) {
  std::string line = "main";
  for (DWORD i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
  Note(line);
  g_handle = RegisterServiceCtrlHandlerA(argv[0], Handler);
  Report(SERVICE_START_PENDING);
  Report(SERVICE_RUNNING);
  if (g_abort) {
    Note("abort");
    ::_exit(3);
  }
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Note("stopped");
  Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_file = argv[1];
  g_abort = argc > 2 && std::string(argv[2]) == "abort";
  SERVICE_TABLE_ENTRYA table[] = {{"helper", Main}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherA(table)) {
    Note("no dispatcher " + std::to_string(GetLastError()));
    return 1;
  }
  return 0;
}
