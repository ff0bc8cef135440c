#pragma once
// TCP on this machine's loopback address for the test programs that play
// hardware (the relay simulator's network endpoint) and their tests.
#include <string_view>

#include "platform/testing/line_io.h"

namespace tqv::testing {

// Listens on 127.0.0.1.
class TcpListener {
 public:
  // port 0: an ephemeral one.
  explicit TcpListener(int port);
  bool ok() const { return fd_.ok(); }
  int fd() const { return fd_.get(); }
  int port() const { return port_; }
  // Takes a connection that waits (poll fd() for one first), with Nagle's
  // delay off; not ok when there is none.
  Descriptor Accept();

 private:
  Descriptor fd_;
  int port_ = 0;
};

// A blocking connection to port on 127.0.0.1; not ok when refused.
Descriptor ConnectLoopback(int port);
// Sends all bytes; false when the peer is gone (no SIGPIPE).
bool SendAll(int fd, std::string_view bytes);

}  // namespace tqv::testing
