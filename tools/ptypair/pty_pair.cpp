#include "tools/ptypair/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ptypair {

using Clock = std::chrono::steady_clock;

struct PtyPair::Side {
  int master = -1;
  int slave = -1;  // held open so that the line stays up between users
  std::string path;

  Side() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    path = ::ptsname(master);
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return;
    struct termios t;
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ~Side() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

// One direction: bytes read from one master are written to the other,
// no faster than the bit rate allows.
struct PtyPair::Direction {
  Side& from;
  Side& to;
  std::unique_ptr<ByteFilter> filter = std::make_unique<ByteFilter>();
  std::string backlog;  // read and filtered, not yet written
  double budget = 0;    // bytes that may be carried now
  Clock::time_point last = Clock::now();

  Direction(Side& f, Side& t) : from(f), to(t) {}

  // Carries what it may; returns ms until it may carry more (-1: no limit).
  int Step(int bitRate) {
    auto now = Clock::now();
    double bytesPerMs = bitRate / 10000.0;
    if (bitRate > 0) {
      budget += std::chrono::duration<double, std::milli>(now - last).count() * bytesPerMs;
      budget = std::min(budget, std::max(1.0, bytesPerMs * 2));  // bursts of at most 2 ms
    }
    last = now;
    size_t allowed = bitRate > 0 ? static_cast<size_t>(budget) : 4096;
    if (backlog.empty() && allowed > 0) {
      char buf[4096];
      ssize_t n = ::read(from.master, buf, std::min(allowed, sizeof buf));
      if (n > 0) {
        std::string bytes(buf, static_cast<size_t>(n));
        if (bitRate > 0) budget -= static_cast<double>(n);
        filter->Apply(bytes);
        backlog += bytes;
      }
    }
    while (!backlog.empty()) {
      ssize_t w = ::write(to.master, backlog.data(), backlog.size());
      if (w <= 0) break;
      backlog.erase(0, static_cast<size_t>(w));
    }
    if (bitRate <= 0) return -1;
    return budget >= 1 ? 0 : std::max(1, static_cast<int>((1 - budget) / bytesPerMs));
  }
};

PtyPair::PtyPair()
    : sideA_(std::make_unique<Side>()),
      sideB_(std::make_unique<Side>()),
      aToB_(std::make_unique<Direction>(*sideA_, *sideB_)),
      bToA_(std::make_unique<Direction>(*sideB_, *sideA_)) {}

PtyPair::~PtyPair() = default;

bool PtyPair::ok() const { return sideA_->slave >= 0 && sideB_->slave >= 0; }
const std::string& PtyPair::a() const { return sideA_->path; }
const std::string& PtyPair::b() const { return sideB_->path; }
void PtyPair::SetBitRate(int bitRate) { bitRate_ = bitRate; }

// A master reads the settings of its slave.
bool PtyPair::SideSettings(bool a, struct termios* settings) const {
  return ::tcgetattr((a ? sideA_ : sideB_)->master, settings) == 0;
}
void PtyPair::SetFilter(bool aToB, std::unique_ptr<ByteFilter> filter) {
  (aToB ? aToB_ : bToA_)->filter = std::move(filter);
}

void PtyPair::Run(const volatile bool& stop) {
  while (!stop) {
    int waitA = aToB_->Step(bitRate_);
    int waitB = bToA_->Step(bitRate_);
    int wait = 50;
    struct pollfd fds[2];
    nfds_t count = 0;
    // Wait for input only on directions that may carry it now; the others
    // wait for their budget.
    if (waitA <= 0) fds[count++] = {sideA_->master, POLLIN, 0};
    else wait = std::min(wait, waitA);
    if (waitB <= 0) fds[count++] = {sideB_->master, POLLIN, 0};
    else wait = std::min(wait, waitB);
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      continue;
    }
    ::poll(fds, count, wait);
    // A master whose slave side is closed by everyone but us reports
    // nothing; one that reports a hang-up is waited on briefly.
    for (nfds_t i = 0; i < count; ++i) {
      if ((fds[i].revents & POLLHUP) && !(fds[i].revents & POLLIN))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

}  // namespace ptypair
