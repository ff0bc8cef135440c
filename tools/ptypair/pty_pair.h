#pragma once
// A pair of pseudo-terminals joined back to back: what a program writes on
// side A arrives at side B and the other way round, like a null-modem cable
// between two serial ports. Both sides are kept open by the pair itself, so
// a program may close and reopen its side without the line going down.
//
// With a bit rate, each direction carries at most rate / 10 bytes a second;
// bytes not yet carried stay with the sending side. Each direction passes
// its bytes through a filter, where a later script can drop or change them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/line_thread.h"
#include "platform/testing/pty.h"

namespace ptypair {

// What a direction does to the bytes it carries (default: nothing).
class ByteFilter {
 public:
  virtual ~ByteFilter() = default;
  virtual void Apply(std::string& bytes) {}
};

// Counts the bytes a direction carries (after an inner filter's changes);
// the count may be read from any thread.
class CountingFilter : public ByteFilter {
 public:
  explicit CountingFilter(std::unique_ptr<ByteFilter> inner = nullptr) : inner_(std::move(inner)) {}
  void Apply(std::string& bytes) override {
    if (inner_) inner_->Apply(bytes);
    count_ += bytes.size();
  }
  std::uint64_t count() const { return count_.load(); }

 private:
  std::unique_ptr<ByteFilter> inner_;
  std::atomic<std::uint64_t> count_{0};
};

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const;
  const std::string& a() const;
  const std::string& b() const;
  void SetBitRate(int bitRate);
  // Each byte of a direction reaches the other side ms after it was sent
  // (a line that answers late: a modem's deep buffers); set before Run.
  void SetDelay(bool aToB, int ms);
  // Set before Run; a filter is used by the pair's thread only.
  void SetFilter(bool aToB, std::unique_ptr<ByteFilter> filter);
  // The terminal settings of side A (or B) as a program there set them.
  bool SideSettings(bool a, struct termios* settings) const;

  // Carries bytes until stop becomes true (checked at least every 50 ms).
  void Run(const volatile bool& stop);

 private:
  struct Side;
  struct Direction;
  std::unique_ptr<Side> sideA_, sideB_;
  std::unique_ptr<Direction> aToB_, bToA_;
  int bitRate_ = 0;
};

// Runs a pair on a thread of its own while it lives.
using PairThread = tqv::testing::LineThread<PtyPair>;

}  // namespace ptypair
