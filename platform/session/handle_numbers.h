#pragma once
// The broker's window handle numbers (internal): plain even numbers handed
// out in turn. A broker that follows another one of the same session (the
// first was killed, or ended) goes on where that one left off: the lock
// file that keeps a second broker from starting also holds how far handles
// have been set aside, so a handle of an earlier session never names a
// window of a later one (a call on an object from before a broker was
// killed then finds no window, instead of another process's).
#include <cstdint>

namespace tqv::session::detail {

class HandleNumbers {
 public:
  static constexpr std::uint64_t kFirst = 0x20000;
  static constexpr std::uint64_t kLast = 0x7FFFFFF0;

  // lockFd: the broker's lock file, open for reading and writing (-1: none,
  // numbers start at kFirst).
  explicit HandleNumbers(int lockFd);
  // The next number in turn (after kLast comes kFirst again); the caller
  // passes over those still in use.
  std::uint64_t Next();
  // A handle this broker has not given out (set aside or not): one of an
  // earlier broker of the session, which its window may bring back.
  bool OfEarlierBroker(std::uint64_t h) const;

 private:
  // Handles set aside in the lock file at a time.
  static constexpr std::uint64_t kBlock = 4096;
  void SetAside();

  int fd_;
  std::uint64_t first_ = kFirst;  // the first number this broker gave out
  std::uint64_t next_ = kFirst;
  std::uint64_t setAsideTo_ = kFirst;  // the first number not yet set aside
};

}  // namespace tqv::session::detail
