#pragma once
// The supervisor of a machine's services (run by tools/tqv-service, or on a
// thread of a test): it listens on the services socket, starts a service's
// program when asked (after the installed services it depends on; names
// that are not installed services are taken as met, since the platform has
// no built-in ones), keeps each service's status as its dispatcher reports
// it, hands controls to the dispatcher and waits for the handler to have
// taken them, and notices a service process that ends without reporting
// SERVICE_STOPPED (then it is stopped with 1067). Only services installed by
// the supervisor's own user are started.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/service/wire.h"

namespace tqv::service {

class Supervisor {
 public:
  Supervisor();
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // Takes the socket: false when another supervisor answers there or the
  // socket cannot be made.
  bool Listen();
  // Starts the automatic services (Start = 2) in the registry's order; the
  // names of those that failed, with their errors.
  std::vector<std::pair<std::string, DWORD>> StartAutomatic();
  // Serves requests until Stop.
  void Serve();
  // Ends Serve from any thread (or a signal thread): running services that
  // take Shutdown get it and are waited for at most shutdownWaitMs, the
  // rest are ended.
  void Stop();

  void SetTimeouts(int startWaitMs, int controlWaitMs, int shutdownWaitMs) {
    startWaitMs_ = startWaitMs;
    controlWaitMs_ = controlWaitMs;
    shutdownWaitMs_ = shutdownWaitMs;
  }

  // The status kept for a service (SERVICE_STOPPED when unknown).
  SERVICE_STATUS StatusOf(const std::string& name);
  // Starts a service; 0 or the error.
  DWORD Start(const std::string& name, const std::vector<std::string>& args);
  // Hands a control over; 0 or the error; the status after it.
  DWORD Control(const std::string& name, DWORD control, SERVICE_STATUS& status);

 private:
  struct Record {
    std::string name;
    SERVICE_STATUS status{};
    std::optional<process::Process> process;
    std::vector<std::string> args;
    int channel = -1;
    bool connected = false;
    // The process of the latest start reached its dispatcher (it stays so
    // when that process has ended since: the start succeeded all the same).
    bool dispatched = false;
    bool controlBusy = false;
    unsigned long long controlsDone = 0;
  };

  Record& RecordOf(const std::string& name);  // with mu_ held
  DWORD StartLocked(std::unique_lock<std::mutex>& lock, const std::string& name, const std::vector<std::string>& args,
                    int depth);
  void Handle(int fd);
  void Dispatch(int fd, wire::LineReader& reader);
  void EndWorkers();

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Record> records_;  // by upper-cased name
  std::set<int> connections_;
  std::vector<std::thread> workers_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  bool stopping_ = false;
  int startWaitMs_ = 30000;
  int controlWaitMs_ = 30000;
  int shutdownWaitMs_ = 20000;
};

}  // namespace tqv::service
