/*
 * Couples a ModemModel to real descriptors: the computer's side in dte_, and a far line that the
 * model opens and closes through the Far class when a call connects or ends. Run is the one loop
 * that moves bytes. It takes its poll timeout from the model's next timer, feeds what it reads
 * into the model, ticks the model, then calls Flush. Flush writes the model's output to both sides
 * and records its events. Run does each of these steps under mu_, so ScriptLine can be called from
 * other threads and flushes its own effects right away.
 */
#include "tools/modemsim/modem_line.h"

#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/testing/pty.h"

namespace modemsim {

using tqv::testing::WritePending;

// The far line of a connected call.
class ModemLine::Far : public FarLine {
 public:
  ~Far() override { Close(); }
  // Closes any earlier line first, so a second call never leaves the previous device open; the
  // model turns a false result into NO CARRIER.
  bool Open(const std::string& device) override {
    Close();
    line = tqv::testing::OpenTerminal(device);
    return line.ok();
  }
  // Dropping unsent bytes keeps output meant for one call from reaching the device of the next.
  void Close() override {
    line.Reset();
    pending.clear();
  }
  int fd() const { return line.get(); }
  tqv::testing::Descriptor line;
  // Bytes for the far line that are kept between Flush calls until they can be written.
  std::string pending;
};

// model_ is built with a reference to *far_, so far_ must stay declared before model_ in the
// class. If OpenPty fails, dte_ stays empty and ok() reports false.
ModemLine::ModemLine() : far_(std::make_unique<Far>()), model_(*far_) {
  // The computer's side starts raw; the modem does not keep it open, so that
  // the computer's last close is seen. Closing it once marks the master hung
  // up until the next open; that is not a drop of a call.
  tqv::testing::Pty pty;
  if (!tqv::testing::OpenPty(false, &pty)) return;
  dte_ = std::move(pty.master);
  path_ = pty.path;
  ownPty_ = true;
}

// ownPty_ stays false here, so Run never tracks hangups on this side and Flush writes to it
// whenever there is output.
ModemLine::ModemLine(const std::string& device)
    : far_(std::make_unique<Far>()), model_(*far_), dte_(tqv::testing::OpenTerminal(device)), path_(device) {}

// Closes the far line while the model that refers to it still exists.
ModemLine::~ModemLine() { far_->Close(); }

int64_t ModemLine::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

void ModemLine::SetEventFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  eventFile_ = path;
}

// Flushing here lets a script's effect, such as the NO CARRIER after "hangup", reach the devices
// without waiting for Run's next pass.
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

// Called with mu_ held. One stamp serves every event of a flush. With no event file set, events
// are kept only in memory.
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
  // On its own pseudo-terminal, output waits in pendingDte_ while the computer has its side
  // closed.
  if (!ownPty_ || dteOpen_) WritePending(dte_.get(), pendingDte_);
  if (far_->line.ok()) {
    far_->pending += model_.TakeToLine();
    WritePending(far_->fd(), far_->pending);
  } else {
    // With no far line, the model's line output is taken and thrown away, so it cannot build up.
    model_.TakeToLine();
  }
  Record(model_.TakeEvents());
}

void ModemLine::Run(const volatile bool& stop) {
  char buf[4096];
  while (!stop) {
    // The 20 ms cap is what bounds how late a change of stop is seen.
    int wait = 20;
    {
      std::lock_guard<std::mutex> lock(mu_);
      int64_t next = model_.NextTickIn(NowMs());
      // A negative next means no model timer is running; a sooner timer (dial end, escape guard)
      // shortens the wait.
      if (next >= 0 && next < wait) wait = static_cast<int>(next);
    }
    using tqv::testing::kFailed, tqv::testing::kHungUp, tqv::testing::kReadable;
    tqv::testing::Watch watches[2] = {{dte_.get()}, {far_->fd()}};
    const bool farOpen = far_->line.ok();
    // The far descriptor is watched only while a line is open; otherwise the span holds the
    // computer's side alone.
    tqv::testing::Poll(std::span(watches, farOpen ? 2 : 1), wait);
    const unsigned dte = watches[0].got, far = watches[1].got;
    std::lock_guard<std::mutex> lock(mu_);
    int64_t now = NowMs();
    if (ownPty_) {
      // A hangup counts only once no data is left to read, so the computer's last bytes before
      // closing are still delivered.
      bool hup = (dte & kHungUp) && !(dte & kReadable);
      if (hup && dteOpen_) {
        dteOpen_ = false;
        pendingDte_.clear();
        model_.DteDropped();
      } else if (!hup && !dteOpen_ && dte == 0) {
        dteOpen_ = true;  // opened (again): nothing hung up
      }
    }
    if (dte & kReadable) {
      dteOpen_ = true;
      long n = tqv::testing::ReadSome(dte_.get(), buf, sizeof buf);
      if (n > 0) model_.FromDte(std::string_view(buf, static_cast<size_t>(n)), now);
    }
    // The line is checked again because a script line may have hung up the call while Run waited
    // without the lock.
    if (farOpen && far_->line.ok()) {
      if (far & kReadable) {
        long n = tqv::testing::ReadSome(far_->fd(), buf, sizeof buf);
        // A read of zero or less is taken as the far end going away.
        if (n > 0) model_.FromLine(std::string_view(buf, static_cast<size_t>(n)));
        else model_.FarDropped();
      } else if (far & (kHungUp | kFailed)) {
        model_.FarDropped();
      }
    }
    // Ticking after the reads lets the guard timer see the latest byte time.
    model_.Tick(now);
    Flush();
    // A hung-up side reports at once; do not spin on it.
    if (ownPty_ && !dteOpen_ && (dte & kHungUp))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace modemsim
