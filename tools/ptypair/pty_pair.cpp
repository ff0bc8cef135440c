#include "tools/ptypair/pty_pair.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace ptypair {

using Clock = std::chrono::steady_clock;

// The terminal side is held open, so that the line stays up between users.
struct PtyPair::Side {
  tqv::testing::Pty pty;
  bool ok = tqv::testing::OpenPty(true, &pty);
  int master() const { return pty.master.get(); }
};

// One direction: bytes read from one master are written to the other,
// no faster than the bit rate allows and each no sooner than the delay
// after it was read.
struct PtyPair::Direction {
  Side& from;
  Side& to;
  std::unique_ptr<ByteFilter> filter = std::make_unique<ByteFilter>();
  std::chrono::milliseconds delay{0};
  std::deque<std::pair<Clock::time_point, std::string>> inFlight;  // read, held for the delay
  std::string backlog;  // read and filtered, not yet written
  double budget = 0;    // bytes that may be carried now
  Clock::time_point last = Clock::now();

  // Ms until the first bytes held for the delay are due; -1 when none are.
  int DueIn() const {
    if (inFlight.empty()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(inFlight.front().first - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
  }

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
      long n = tqv::testing::ReadSome(from.master(), buf, std::min(allowed, sizeof buf));
      if (n > 0) {
        std::string bytes(buf, static_cast<size_t>(n));
        if (bitRate > 0) budget -= static_cast<double>(n);
        filter->Apply(bytes);
        if (delay.count() > 0) inFlight.emplace_back(now + delay, std::move(bytes));
        else backlog += bytes;
      }
    }
    while (!inFlight.empty() && inFlight.front().first <= Clock::now()) {
      backlog += inFlight.front().second;
      inFlight.pop_front();
    }
    tqv::testing::WritePending(to.master(), backlog);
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

bool PtyPair::ok() const { return sideA_->ok && sideB_->ok; }
const std::string& PtyPair::a() const { return sideA_->pty.path; }
const std::string& PtyPair::b() const { return sideB_->pty.path; }
void PtyPair::SetBitRate(int bitRate) { bitRate_ = bitRate; }
void PtyPair::SetDelay(bool aToB, int ms) { (aToB ? aToB_ : bToA_)->delay = std::chrono::milliseconds(ms); }

// A master reads the settings of its slave.
bool PtyPair::SideSettings(bool a, struct termios* settings) const {
  return tqv::testing::ReadTerminalSettings((a ? sideA_ : sideB_)->master(), settings);
}
void PtyPair::SetFilter(bool aToB, std::unique_ptr<ByteFilter> filter) {
  (aToB ? aToB_ : bToA_)->filter = std::move(filter);
}

void PtyPair::Run(const volatile bool& stop) {
  while (!stop) {
    int waitA = aToB_->Step(bitRate_);
    int waitB = bToA_->Step(bitRate_);
    int wait = 50;
    tqv::testing::Watch watches[2];
    size_t count = 0;
    // Wait for input only on directions that may carry it now; the others
    // wait for their budget.
    if (waitA <= 0) watches[count++].fd = sideA_->master();
    else wait = std::min(wait, waitA);
    if (waitB <= 0) watches[count++].fd = sideB_->master();
    else wait = std::min(wait, waitB);
    // Bytes held for a delay are written when they are due.
    for (const Direction* d : {aToB_.get(), bToA_.get()})
      if (const int due = d->DueIn(); due >= 0) wait = std::min(wait, std::max(1, due));
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      continue;
    }
    tqv::testing::Poll(std::span(watches, count), wait);
    // A master whose slave side is closed by everyone but us reports
    // nothing; one that reports a hang-up is waited on briefly.
    for (size_t i = 0; i < count; ++i) {
      if ((watches[i].got & tqv::testing::kHungUp) && !(watches[i].got & tqv::testing::kReadable))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

}  // namespace ptypair
