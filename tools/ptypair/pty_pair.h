#pragma once
// A pair of pseudo-terminals joined back to back: what a program writes on
// side A arrives at side B and the other way round, like a null-modem cable
// between two serial ports. Both sides are kept open by the pair itself, so
// a program may close and reopen its side without the line going down.
//
// With a bit rate, each direction carries at most rate / 10 bytes a second;
// bytes not yet carried stay with the sending side. Each direction passes
// its bytes through a filter, where a later script can drop or change them.
#include <memory>
#include <string>

namespace ptypair {

// What a direction does to the bytes it carries (default: nothing).
class ByteFilter {
 public:
  virtual ~ByteFilter() = default;
  virtual void Apply(std::string& bytes) {}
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
  void SetFilter(bool aToB, std::unique_ptr<ByteFilter> filter);

  // Carries bytes until stop becomes true (checked at least every 50 ms).
  void Run(const volatile bool& stop);

 private:
  struct Side;
  struct Direction;
  std::unique_ptr<Side> sideA_, sideB_;
  std::unique_ptr<Direction> aToB_, bToA_;
  int bitRate_ = 0;
};

}  // namespace ptypair
