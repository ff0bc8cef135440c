#include "tools/qrbsim/tcp_endpoint.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace qrbsim {

TcpEndpoint::TcpEndpoint(Simulator& sim, int port, int iecAddress)
    : sim_(sim), iecAddress_(iecAddress), listener_(port) {
  if (ok()) thread_ = std::thread([this] { Run(); });
}

TcpEndpoint::~TcpEndpoint() {
  stop_ = true;
  wake_.Wake();
  if (thread_.joinable()) thread_.join();
}

std::string TcpEndpoint::IecToQrb(const std::string& shortRequest, int address) {
  const std::string body = ">" + std::to_string(address) + shortRequest;
  char field[3];
  std::snprintf(field, sizeof field, "%02X", SlaveModel::Checksum(body));
  return body + field + "\r";
}

void TcpEndpoint::Run() {
  while (!stop_) {
    tqv::testing::Watch watches[2] = {{listener_.fd()}, {wake_.fd()}};
    if (tqv::testing::Poll(watches, 200) <= 0 || !(watches[0].got & tqv::testing::kReadable)) continue;
    const tqv::testing::Descriptor connection = listener_.Accept();
    if (connection.ok()) Serve(connection.get());
  }
}

void TcpEndpoint::Serve(int connection) {
  std::string pending;
  while (!stop_) {
    tqv::testing::Watch watches[2] = {{connection}, {wake_.fd()}};
    if (tqv::testing::Poll(watches, 200) <= 0) continue;
    if (watches[1].got & tqv::testing::kReadable) return;
    char buffer[1024];
    const long got = tqv::testing::ReadSome(connection, buffer, sizeof buffer);
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    size_t cr;
    while ((cr = pending.find('\r')) != std::string::npos) {
      const std::string line = pending.substr(0, cr + 1);
      pending.erase(0, cr + 1);
      // The transcript shows the line as it came; the model gets the QRB
      // form of a short request.
      LineOptions o;
      std::optional<std::string> reply;
      if (!line.empty() && line[0] == '>') reply = sim_.AnswerLine(line, &o);
      else reply = sim_.AnswerLine(IecToQrb(line.substr(0, line.size() - 1), iecAddress_), &o, line);
      if (reply && o.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs));
      if (reply && !tqv::testing::SendAll(connection, *reply)) return;
    }
    if (pending.size() > 4096) pending.clear();
  }
}

}  // namespace qrbsim
