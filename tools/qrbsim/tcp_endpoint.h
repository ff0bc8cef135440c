#pragma once
// The simulator's TCP endpoint: the device a network bridge talks to. It
// listens on 127.0.0.1 and serves one connection at a time. Each line (up
// to CR) is answered by the simulator's model with the bytes a serial line
// would carry:
// - a whole QRB request line (">1R0F:7C" CR), as a TCP unit sends it;
// - an IEC 61850 short request ("R0F:", "W0M29:5:"), as a bridge sends it
//   for the slave of the endpoint's IEC address: it becomes that slave's
//   QRB request (with its checksum) and gets the same QRB reply line.
// Every received line goes into the simulator's transcript as received.
#include <atomic>
#include <string>
#include <thread>

#include "platform/testing/tcp_socket.h"
#include "tools/qrbsim/simulator.h"

namespace qrbsim {

class TcpEndpoint {
 public:
  // Listens on port (0: an ephemeral one) and serves sim.
  TcpEndpoint(Simulator& sim, int port = 0, int iecAddress = 1);
  ~TcpEndpoint();
  TcpEndpoint(const TcpEndpoint&) = delete;
  TcpEndpoint& operator=(const TcpEndpoint&) = delete;

  bool ok() const { return listener_.ok() && wake_.ok(); }
  int port() const { return listener_.port(); }
  // The QRB request line an IEC 61850 short request stands for.
  static std::string IecToQrb(const std::string& shortRequest, int address);

 private:
  void Run();
  void Serve(int connection);

  Simulator& sim_;
  int iecAddress_;
  tqv::testing::TcpListener listener_;
  tqv::testing::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qrbsim
