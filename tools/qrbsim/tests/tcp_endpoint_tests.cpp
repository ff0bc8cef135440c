// The TCP endpoint answers whole QRB lines and IEC 61850 short requests
// with the model's reply lines and records what it received.
#include "tools/qrbsim/tcp_endpoint.h"

#include <string>

#include <gtest/gtest.h>

namespace qrbsim {
namespace {

// Sends a line and reads up to LF (or for 3 s).
std::string Ask(int fd, const std::string& line) {
  EXPECT_TRUE(tqv::testing::SendAll(fd, line));
  std::string reply;
  tqv::testing::ReadUntil(fd, &reply, 3000, [](const std::string& got) { return !got.empty() && got.back() == '\n'; });
  return reply;
}

TEST(TcpEndpoint, AnswersWholeLinesAndShortRequests) {
  Simulator sim;
  std::string error;
  ASSERT_TRUE(sim.Command("slave 3 id VKX 720\npoint 3 F 4711\npoint 3 0S1 12\npoint 3 0M29 0\n", &error)) << error;
  TcpEndpoint endpoint(sim, 0, 3);
  ASSERT_TRUE(endpoint.ok());
  const tqv::testing::Descriptor connection = tqv::testing::ConnectLoopback(endpoint.port());
  ASSERT_TRUE(connection.ok());
  const int fd = connection.get();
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
  const auto lines = sim.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "R0F:\r");  // as received
  EXPECT_EQ(TcpEndpoint::IecToQrb("R0F:", 3), ">3R0F:13\r");
}

}  // namespace
}  // namespace qrbsim
