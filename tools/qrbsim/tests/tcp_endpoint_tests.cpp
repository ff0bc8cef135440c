// The TCP endpoint answers whole QRB lines and IEC 61850 short requests
// with the model's reply lines and records what it received.
#include "tools/qrbsim/tcp_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace qrbsim {
namespace {

// Sends a line and reads up to LF (or 3 s of silence).
std::string Ask(int fd, const std::string& line) {
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string reply;
  char c;
  struct pollfd p = {fd, POLLIN, 0};
  while (::poll(&p, 1, 3000) > 0 && ::recv(fd, &c, 1, 0) == 1) {
    reply += c;
    if (c == '\n') break;
  }
  return reply;
}

TEST(TcpEndpoint, AnswersWholeLinesAndShortRequests) {
  Simulator sim;
  std::string error;
  ASSERT_TRUE(sim.Command("slave 3 id VKX 720\npoint 3 F 4711\npoint 3 0S1 12\npoint 3 0M29 0\n", &error)) << error;
  TcpEndpoint endpoint(sim, 0, 3);
  ASSERT_TRUE(endpoint.ok());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(endpoint.port()));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {">3R0S1:XX\r", "<3D:12:"},
      {"R0F:\r", "<3D:4711:"},
      {"R0S1:\r", "<3D:12:"},
      {"W0M29:5:\r", "<3A:"},
      {"R0M29:\r", "<3D:5:"},
      {"R0S9:\r", "<3N:2:"},
  };
  for (const auto& c : cases) {
    const std::string reply = Ask(fd, c.line);
    ASSERT_GE(reply.size(), 4u) << c.line;
    EXPECT_EQ(reply.substr(0, reply.size() - 4), c.reply) << c.line;  // less the checksum and CR LF
    EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
  }
  EXPECT_EQ(Ask(fd, ">4RF:XX\r"), "");  // no such slave: silence
  ::close(fd);
  const auto lines = sim.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "R0F:\r");  // as received
  EXPECT_EQ(TcpEndpoint::IecToQrb("R0F:", 3), ">3R0F:13\r");
}

}  // namespace
}  // namespace qrbsim
