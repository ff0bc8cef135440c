#include "tools/modemsim/modem_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace modemsim {
namespace {

void MakeRaw(int fd) {
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
}

// Writes what the device takes now; the rest stays in pending.
void WriteSome(int fd, std::string& pending) {
  while (!pending.empty()) {
    ssize_t n = ::write(fd, pending.data(), pending.size());
    if (n <= 0) return;
    pending.erase(0, static_cast<size_t>(n));
  }
}

}  // namespace

// The far line of a connected call.
class ModemLine::Far : public FarLine {
 public:
  ~Far() override { Close(); }
  bool Open(const std::string& device) override {
    Close();
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    MakeRaw(fd);
    return true;
  }
  void Close() override {
    if (fd >= 0) ::close(fd);
    fd = -1;
    pending.clear();
  }
  int fd = -1;
  std::string pending;
};

ModemLine::ModemLine() : far_(std::make_unique<Far>()), model_(*far_) {
  int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0) {
    if (m >= 0) ::close(m);
    return;
  }
  path_ = ::ptsname(m);
  // The computer's side starts raw; the modem does not keep it open, so that
  // the computer's last close is seen.
  int s = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s >= 0) {
    MakeRaw(s);
    ::close(s);
  }
  // Closing it once marks the master hung up until the next open; that is
  // not a drop of a call.
  dte_ = m;
  ownPty_ = true;
}

ModemLine::ModemLine(const std::string& device) : far_(std::make_unique<Far>()), model_(*far_) {
  dte_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (dte_ >= 0) MakeRaw(dte_);
  path_ = device;
}

ModemLine::~ModemLine() {
  far_->Close();
  if (dte_ >= 0) ::close(dte_);
}

int64_t ModemLine::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

void ModemLine::SetEventFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  eventFile_ = path;
}

bool ModemLine::ScriptLine(const std::string& line, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  bool ok = model_.ScriptLine(line, error);
  Flush();
  return ok;
}

std::vector<std::string> ModemLine::Events() {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

void ModemLine::Record(const std::vector<std::string>& events) {
  if (events.empty()) return;
  std::ofstream out;
  if (!eventFile_.empty()) out.open(eventFile_, std::ios::app | std::ios::binary);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8.1f ", static_cast<double>(NowMs()));
  for (const auto& e : events) {
    events_.push_back(e);
    if (out) out << stamp << e << "\n";
  }
}

// Moves the model's output to the devices (called with mu_ held).
void ModemLine::Flush() {
  pendingDte_ += model_.TakeToDte();
  if (!ownPty_ || dteOpen_) WriteSome(dte_, pendingDte_);
  if (far_->fd >= 0) {
    far_->pending += model_.TakeToLine();
    WriteSome(far_->fd, far_->pending);
  } else {
    model_.TakeToLine();
  }
  Record(model_.TakeEvents());
}

void ModemLine::Run(const volatile bool& stop) {
  char buf[4096];
  while (!stop) {
    int wait = 20;
    {
      std::lock_guard<std::mutex> lock(mu_);
      int64_t next = model_.NextTickIn(NowMs());
      if (next >= 0 && next < wait) wait = static_cast<int>(next);
    }
    struct pollfd fds[2] = {{dte_, POLLIN, 0}, {far_->fd, POLLIN, 0}};
    nfds_t count = far_->fd >= 0 ? 2 : 1;
    ::poll(fds, count, wait);
    std::lock_guard<std::mutex> lock(mu_);
    int64_t now = NowMs();
    if (ownPty_) {
      bool hup = (fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN);
      if (hup && dteOpen_) {
        dteOpen_ = false;
        pendingDte_.clear();
        model_.DteDropped();
      } else if (!hup && !dteOpen_ && fds[0].revents == 0) {
        dteOpen_ = true;  // opened (again): nothing hung up
      }
    }
    if (fds[0].revents & POLLIN) {
      dteOpen_ = true;
      ssize_t n = ::read(dte_, buf, sizeof buf);
      if (n > 0) model_.FromDte(std::string_view(buf, static_cast<size_t>(n)), now);
    }
    if (count == 2 && far_->fd >= 0) {
      if (fds[1].revents & POLLIN) {
        ssize_t n = ::read(far_->fd, buf, sizeof buf);
        if (n > 0) model_.FromLine(std::string_view(buf, static_cast<size_t>(n)));
        else model_.FarDropped();
      } else if (fds[1].revents & (POLLHUP | POLLERR)) {
        model_.FarDropped();
      }
    }
    model_.Tick(now);
    Flush();
    // A hung-up side reports at once; do not spin on it.
    if (ownPty_ && !dteOpen_ && (fds[0].revents & POLLHUP))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace modemsim
