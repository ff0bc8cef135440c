// tqv-service: the machine's service supervisor and its command line.
//   run                  the supervisor: starts the automatic services and
//                        serves until SIGTERM, SIGINT or "shutdown"
//   list                 the installed services: name, start type, state
//   query NAME           the state of a service
//   start NAME [ARG...]  starts a service
//   stop|pause|continue|interrogate NAME
//   shutdown             ends the running supervisor

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/stop_request.h"

#include "platform/machine/machine.h"
#include "platform/service/service.h"
#include "platform/service/service_db.h"
#include "platform/service/supervisor.h"
#include "platform/service/wire.h"

namespace {

constexpr const char* kUsage =
    "usage: tqv-service [--machine DIR] run | list | query NAME | start NAME [ARG...]\n"
    "       | stop NAME | pause NAME | continue NAME | interrogate NAME | shutdown\n";

const char* StateName(DWORD state) {
  static const char* names[] = {"?", "STOPPED", "START_PENDING", "STOP_PENDING", "RUNNING",
                                "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state <= 7 ? names[state] : "?";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "tqv-service: %s: error %u\n", what.c_str(), static_cast<unsigned>(GetLastError()));
  return 1;
}

int RunSupervisor() {
  tqv::service::Supervisor supervisor;
  // Before any thread starts: they all leave the stop requests to this one.
  tqv::process::OnStopRequest([&] { supervisor.Stop(); });
  if (!supervisor.Listen()) {
    std::fprintf(stderr, "tqv-service: a supervisor already runs on this machine (or the socket cannot be made)\n");
    return 1;
  }
  std::thread automatic([&] {
    for (const auto& [name, error] : supervisor.StartAutomatic())
      std::fprintf(stderr, "tqv-service: %s did not start: error %u\n", name.c_str(), static_cast<unsigned>(error));
  });
  supervisor.Serve();
  automatic.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--machine") {
    // An empty folder (a script's unset variable) would be the default machine.
    if (args[1].empty()) {
      std::fprintf(stderr, "tqv-service: --machine needs a folder\n%s", kUsage);
      return 2;
    }
    setenv("TQV_MACHINE", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  tqv::machine::Root();  // a folder that is not a machine ends here
  const std::string& verb = args[0];
  if (verb == "run" && args.size() == 1) return RunSupervisor();
  if (verb == "shutdown" && args.size() == 1) return tqv::service::wire::Ask({"shutdown"}, 10000) ? 0 : Fail(verb);
  if (verb == "list" && args.size() == 1) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    for (const tqv::service::ServiceConfig& c : tqv::service::InstalledServices()) {
      SERVICE_STATUS status;
      SC_HANDLE s = OpenServiceA(manager, c.name.c_str(), SERVICE_QUERY_STATUS);
      bool known = s && QueryServiceStatus(s, &status);
      if (s) CloseServiceHandle(s);
      std::printf("%s\t%s\t%s\n", c.name.c_str(),
                  c.start == SERVICE_AUTO_START ? "auto" : c.start == SERVICE_DISABLED ? "disabled" : "demand",
                  known ? StateName(status.dwCurrentState) : "?");
    }
    CloseServiceHandle(manager);
    return 0;
  }
  struct Control {
    const char* verb;
    DWORD code;
  } controls[] = {{"stop", SERVICE_CONTROL_STOP},
                  {"pause", SERVICE_CONTROL_PAUSE},
                  {"continue", SERVICE_CONTROL_CONTINUE},
                  {"interrogate", SERVICE_CONTROL_INTERROGATE}};
  bool known = verb == "query" || verb == "start";
  for (const Control& c : controls) known = known || verb == c.verb;
  if (!known || args.size() < 2 || (verb != "start" && args.size() != 2)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, args[1].c_str(), SERVICE_ALL_ACCESS);
  if (!service) return Fail(args[1]);
  int rc = 0;
  SERVICE_STATUS status;
  if (verb == "query") {
    if (QueryServiceStatus(service, &status)) std::printf("%s\n", StateName(status.dwCurrentState));
    else rc = Fail(verb);
  } else if (verb == "start") {
    std::vector<const char*> startArgs;
    for (size_t i = 2; i < args.size(); ++i) startArgs.push_back(args[i].c_str());
    if (!StartServiceA(service, static_cast<DWORD>(startArgs.size()), startArgs.data())) rc = Fail(verb);
  } else {
    for (const Control& c : controls) {
      if (verb != c.verb) continue;
      if (ControlService(service, c.code, &status)) std::printf("%s\n", StateName(status.dwCurrentState));
      else rc = Fail(verb);
    }
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return rc;
}
