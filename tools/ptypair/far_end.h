#pragma once
// A test's own end of a line: a terminal device (a side of the pair, or the
// slave of a pseudo-terminal) opened raw, with sends and receives that are
// bounded in time, so that a test plays the far computer byte by byte.
#include <string>
#include <string_view>

#include "platform/testing/line_io.h"

namespace ptypair {

class FarEnd {
 public:
  explicit FarEnd(const std::string& device);
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  bool ok() const { return fd_.ok(); }
  // Writes all bytes, waiting for room (false after 10 s).
  bool Send(std::string_view bytes);
  // What arrives until n bytes are there or timeoutMs passed.
  std::string Receive(size_t n, int timeoutMs = 5000);
  // What arrives until the line was quiet for quietMs (at most timeoutMs).
  std::string ReceiveUntilQuiet(int quietMs, int timeoutMs = 5000);
  // Discards what is waiting.
  void Drain();

 private:
  tqv::testing::Descriptor fd_;
};

}  // namespace ptypair
