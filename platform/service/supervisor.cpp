#include "platform/service/supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/fs/code_file.h"
#include "platform/fs/path.h"
#include "platform/log/debug_output.h"
#include "platform/process/process.h"
#include "platform/service/service_db.h"
#include "platform/text/codepage.h"

namespace tqv::service {

namespace {

using Clock = std::chrono::steady_clock;

std::string Key(const std::string& name) { return text::UpperAnsi(name); }

bool Pending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
}

std::string Err(DWORD code) { return "err\t" + std::to_string(code); }

bool ParseNumber(const std::string& text, DWORD& out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = static_cast<DWORD>(std::stoul(text));
  return true;
}

}  // namespace

Supervisor::Supervisor() = default;

Supervisor::~Supervisor() {
  Stop();
  EndWorkers();
  if (listen_ >= 0) ::close(listen_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

bool Supervisor::Listen() {
  if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
  listen_ = wire::Listen();
  return listen_ >= 0;
}

Supervisor::Record& Supervisor::RecordOf(const std::string& name) {
  Record& r = records_[Key(name)];
  if (r.name.empty()) r.name = name;
  return r;
}

SERVICE_STATUS Supervisor::StatusOf(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = records_.find(Key(name));
  return it == records_.end() ? SERVICE_STATUS{} : it->second.status;
}

std::vector<std::pair<std::string, DWORD>> Supervisor::StartAutomatic() {
  std::vector<std::pair<std::string, DWORD>> failed;
  std::string me = process::UserName();
  for (const ServiceConfig& c : InstalledServices()) {
    if (c.start != SERVICE_AUTO_START || (!c.installedBy.empty() && c.installedBy != me)) continue;
    if (StatusOf(c.name).dwCurrentState != SERVICE_STOPPED) continue;
    if (DWORD rc = Start(c.name, {}); rc != 0) failed.emplace_back(c.name, rc);
  }
  return failed;
}

DWORD Supervisor::Start(const std::string& name, const std::vector<std::string>& args) {
  std::unique_lock<std::mutex> lock(mu_);
  return StartLocked(lock, name, args, 0);
}

DWORD Supervisor::StartLocked(std::unique_lock<std::mutex>& lock, const std::string& name,
                              const std::vector<std::string>& args, int depth) {
  if (stopping_) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  std::optional<ServiceConfig> config = ReadServiceConfig(name);
  if (!config) return ERROR_SERVICE_DOES_NOT_EXIST;
  if (config->start == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  if (!config->installedBy.empty() && config->installedBy != process::UserName()) return ERROR_SERVICE_LOGON_FAILED;
  if (RecordOf(config->name).status.dwCurrentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
  for (const std::string& dep : config->dependencies) {
    if (!ReadServiceConfig(dep)) continue;  // not a service of this machine: met
    if (RecordOf(dep).status.dwCurrentState != SERVICE_STOPPED) continue;
    if (depth > 16 || StartLocked(lock, dep, {}, depth + 1) != 0) return ERROR_SERVICE_DEPENDENCY_FAIL;
  }
  std::vector<std::string> line = process::SplitCommandLine(config->imagePath);
  if (line.empty()) return ERROR_FILE_NOT_FOUND;
  process::StartInfo info;
  info.program = line[0];
  // The registry names the program: one another user may change is not
  // started as this user's service, and one that is taken is started by its
  // canonical path (a missing one fails in the start below, as before).
  if (const auto native = fs::ToNative(line[0])) {
    const fs::CodeFile code = fs::CheckCodeFile(*native);
    if (!code.missing && !code.refusal.empty()) {
      log::OutputDebug("Service " + config->name + " not started: " + code.refusal + "\n");
      return ERROR_ACCESS_DENIED;
    }
    if (!code.path.empty()) info.program = code.path;
  }
  info.args.assign(line.begin() + 1, line.end());
  info.showCommand = 0;
  Record& r = RecordOf(config->name);
  r.status = SERVICE_STATUS{};
  r.status.dwCurrentState = SERVICE_START_PENDING;
  r.args = args;
  // The connection of an earlier run that reported SERVICE_STOPPED is no
  // longer this service's.
  r.connected = false;
  r.dispatched = false;
  r.channel = -1;
  std::optional<process::Process> started = process::Process::Start(info);
  if (!started) {
    DWORD error = GetLastError();
    r.status.dwCurrentState = SERVICE_STOPPED;
    return error ? error : ERROR_FILE_NOT_FOUND;
  }
  r.process = std::move(started);
  auto until = Clock::now() + std::chrono::milliseconds(startWaitMs_);
  for (;;) {
    Record& now = RecordOf(config->name);
    // A service that reached its dispatcher has started, even when it
    // ended before this wait woke.
    if (now.connected || now.dispatched) return 0;
    if (now.status.dwCurrentState == SERVICE_STOPPED) return ERROR_SERVICE_REQUEST_TIMEOUT;
    bool ended = !now.process || !now.process->Running();
    if (ended || Clock::now() >= until || stopping_) {
      if (!ended) now.process->Terminate(ERROR_SERVICE_REQUEST_TIMEOUT);
      now.process.reset();
      now.status = SERVICE_STATUS{};
      now.status.dwWin32ExitCode = ERROR_SERVICE_REQUEST_TIMEOUT;
      return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    cv_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

DWORD Supervisor::Control(const std::string& name, DWORD control, SERVICE_STATUS& status) {
  if (control == 0 || (control > SERVICE_CONTROL_SHUTDOWN && (control < 128 || control > 255)))
    return ERROR_INVALID_PARAMETER;
  std::unique_lock<std::mutex> lock(mu_);
  auto it = records_.find(Key(name));
  if (it == records_.end() || !it->second.connected || it->second.status.dwCurrentState == SERVICE_STOPPED) {
    status = it == records_.end() ? SERVICE_STATUS{} : it->second.status;
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  Record& r = it->second;
  status = r.status;
  if (control != SERVICE_CONTROL_INTERROGATE) {
    if (Pending(r.status.dwCurrentState)) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    DWORD needs = control == SERVICE_CONTROL_STOP ? SERVICE_ACCEPT_STOP
                  : control == SERVICE_CONTROL_SHUTDOWN ? SERVICE_ACCEPT_SHUTDOWN
                  : (control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE)
                      ? SERVICE_ACCEPT_PAUSE_CONTINUE
                      : 0;
    if (needs && !(r.status.dwControlsAccepted & needs)) return ERROR_INVALID_SERVICE_CONTROL;
  }
  auto until = Clock::now() + std::chrono::milliseconds(controlWaitMs_);
  // One control at a time per service.
  while (r.controlBusy && r.connected) {
    if (cv_.wait_until(lock, until) == std::cv_status::timeout) return ERROR_SERVICE_REQUEST_TIMEOUT;
  }
  if (!r.connected) return ERROR_SERVICE_NOT_ACTIVE;
  r.controlBusy = true;
  unsigned long long target = r.controlsDone + 1;
  bool sent = wire::SendLine(r.channel, "control\t" + std::to_string(control));
  DWORD rc = 0;
  while (sent && r.connected && r.controlsDone < target) {
    if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
      rc = ERROR_SERVICE_REQUEST_TIMEOUT;
      break;
    }
  }
  if (rc == 0 && (!sent || r.controlsDone < target)) rc = ERROR_SERVICE_NOT_ACTIVE;
  r.controlBusy = false;
  status = r.status;
  cv_.notify_all();
  return rc;
}

void Supervisor::Serve() {
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (p[1].revents & POLLIN)) break;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!wire::SameUser(fd)) {
      ::close(fd);
      continue;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    connections_.insert(fd);
    workers_.emplace_back([this, fd] { Handle(fd); });
  }
  // Shutdown: every service that takes it is told, then waited for.
  std::vector<std::string> running;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [key, r] : records_)
      if (r.connected && r.status.dwCurrentState != SERVICE_STOPPED) running.push_back(r.name);
  }
  for (const std::string& name : running) {
    SERVICE_STATUS s;
    std::unique_lock<std::mutex> lock(mu_);
    Record& r = RecordOf(name);
    if (r.connected && (r.status.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN) && !r.controlBusy)
      wire::SendLine(r.channel, "control\t" + std::to_string(SERVICE_CONTROL_SHUTDOWN));
    (void)s;
  }
  {
    std::unique_lock<std::mutex> lock(mu_);
    auto until = Clock::now() + std::chrono::milliseconds(shutdownWaitMs_);
    auto anyRunning = [&] {
      for (auto& [key, r] : records_)
        if (r.connected || (r.process && r.process->Running())) return true;
      return false;
    };
    while (anyRunning() && cv_.wait_until(lock, until) != std::cv_status::timeout) {
    }
    for (auto& [key, r] : records_) {
      if (r.process && r.process->Running()) r.process->Terminate(ERROR_PROCESS_ABORTED);
      if (r.channel >= 0) ::shutdown(r.channel, SHUT_RDWR);
    }
  }
  EndWorkers();
  ::unlink(wire::SocketPath().c_str());
}

void Supervisor::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_) return;
  stopping_ = true;
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  cv_.notify_all();
}

void Supervisor::EndWorkers() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (std::thread& t : workers)
    if (t.joinable()) t.join();
}

void Supervisor::Handle(int fd) {
  wire::LineReader reader(fd);
  std::optional<std::string> line = reader.Next(10000);
  std::vector<std::string> f = line ? wire::Split(*line) : std::vector<std::string>{};
  std::string answer;
  if (f.empty()) {
  } else if (f[0] == "query" && f.size() == 2) {
    std::vector<std::string> out{"ok"};
    for (std::string& s : wire::StatusFields(StatusOf(f[1]))) out.push_back(std::move(s));
    answer = wire::Join(out);
  } else if (f[0] == "start" && f.size() >= 2) {
    DWORD rc = Start(f[1], std::vector<std::string>(f.begin() + 2, f.end()));
    answer = rc == 0 ? "ok" : Err(rc);
  } else if (f[0] == "control" && f.size() == 3) {
    DWORD control = 0;
    SERVICE_STATUS status;
    DWORD rc = ParseNumber(f[2], control) ? Control(f[1], control, status) : ERROR_INVALID_PARAMETER;
    std::vector<std::string> out{rc == 0 ? "ok" : "err"};
    if (rc != 0) out.push_back(std::to_string(rc));
    for (std::string& s : wire::StatusFields(status)) out.push_back(std::move(s));
    answer = wire::Join(out);
  } else if (f[0] == "dispatch" && f.size() == 1) {
    Dispatch(fd, reader);
  } else if (f[0] == "shutdown" && f.size() == 1) {
    answer = "ok";
    Stop();
  } else {
    answer = Err(ERROR_INVALID_PARAMETER);
  }
  if (!answer.empty()) wire::SendLine(fd, answer);
  std::lock_guard<std::mutex> lock(mu_);
  connections_.erase(fd);
  ::close(fd);
}

void Supervisor::Dispatch(int fd, wire::LineReader& reader) {
  pid_t pid = wire::PeerPid(fd);
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [key, r] : records_) {
      if (r.process && static_cast<pid_t>(r.process->id()) == pid && !r.connected &&
          r.status.dwCurrentState == SERVICE_START_PENDING) {
        name = r.name;
        r.connected = true;
        r.dispatched = true;
        r.channel = fd;
        std::vector<std::string> out{"ok", r.name};
        out.insert(out.end(), r.args.begin(), r.args.end());
        wire::SendLine(fd, wire::Join(out));
        cv_.notify_all();
        break;
      }
    }
  }
  if (name.empty()) {
    wire::SendLine(fd, Err(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    return;
  }
  // Only this connection's reports count: a service that reported
  // SERVICE_STOPPED may be started again before its old process has gone.
  for (;;) {
    std::optional<std::string> line = reader.Next();
    if (!line) break;
    std::vector<std::string> f = wire::Split(*line);
    std::lock_guard<std::mutex> lock(mu_);
    Record& r = RecordOf(name);
    if (r.channel != fd) continue;
    SERVICE_STATUS s;
    if (f[0] == "status" && wire::ParseStatus(f, 1, s)) r.status = s;
    else if (f[0] == "done") ++r.controlsDone;
    cv_.notify_all();
  }
  std::optional<process::Process> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Record& r = RecordOf(name);
    if (r.channel == fd) {
      if (r.status.dwCurrentState != SERVICE_STOPPED) {
        r.status = SERVICE_STATUS{};
        r.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
      }
      r.connected = false;
      r.channel = -1;
      ended = std::move(r.process);
      r.process.reset();
    }
    cv_.notify_all();
  }
  // The program ends once its dispatcher returned; it is reaped here.
  if (ended) ended->Wait(5000);
}

}  // namespace tqv::service
