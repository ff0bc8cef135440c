#include "tools/qrbsim/tcp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace qrbsim {

TcpEndpoint::TcpEndpoint(Simulator& sim, int port, int iecAddress) : sim_(sim), iecAddress_(iecAddress) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return;
  const int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof a;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(listen_);
    listen_ = -1;
    return;
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TcpEndpoint::~TcpEndpoint() {
  stop_ = true;
  if (wake_[1] >= 0) {
    char c = 0;
    if (::write(wake_[1], &c, 1) < 0) {
      // The thread also wakes on its poll time-out.
    }
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listen_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string TcpEndpoint::IecToQrb(const std::string& shortRequest, int address) {
  const std::string body = ">" + std::to_string(address) + shortRequest;
  char field[3];
  std::snprintf(field, sizeof field, "%02X", SlaveModel::Checksum(body));
  return body + field + "\r";
}

void TcpEndpoint::Run() {
  while (!stop_) {
    struct pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN)) continue;
    const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const int one = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Serve(connection);
    ::close(connection);
  }
}

void TcpEndpoint::Serve(int connection) {
  std::string pending;
  while (!stop_) {
    struct pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0) continue;
    if (fds[1].revents & POLLIN) return;
    char buffer[1024];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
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
      if (reply && o.delayMs > 0) ::poll(nullptr, 0, o.delayMs);
      if (reply && ::send(connection, reply->data(), reply->size(), MSG_NOSIGNAL) < 0) return;
    }
    if (pending.size() > 4096) pending.clear();
  }
}

}  // namespace qrbsim
