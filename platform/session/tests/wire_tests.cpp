// Frames read back from a socket the way they come: several at once, split
// anywhere, larger than one read, or breaking the rules.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/session/wire.h"

namespace {

using tqv::session::wire::FrameReader;
using tqv::session::wire::Writer;
using tqv::session::wire::WriteAll;

std::string Frame(std::uint64_t id, const std::string& text) {
  Writer w(tqv::session::wire::kReply, id);
  w.Str(text);
  return w.Frame();
}

class Socket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void CloseWriter() {
    ::close(fds_[0]);
    fds_[0] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(Socket, FramesComeBackWholeHoweverTheyArrive) {
  const std::string big(300000, 'x');
  const std::vector<std::string> texts = {"one", "", "three", big, "after the big one"};
  std::string all;
  for (size_t i = 0; i < texts.size(); ++i) all += Frame(i + 1, texts[i]);
  // Written in uneven pieces from another thread while the reader reads.
  std::thread writer([&] {
    const size_t cuts[] = {1, 3, 2, 40, 7, 65536, 100000};
    size_t at = 0;
    for (size_t k = 0; at < all.size(); ++k) {
      const size_t n = std::min(all.size() - at, cuts[k % std::size(cuts)]);
      ASSERT_TRUE(WriteAll(fds_[0], std::string_view(all).substr(at, n)));
      at += n;
    }
    CloseWriter();
  });
  FrameReader reader(fds_[1]);
  for (size_t i = 0; i < texts.size(); ++i) {
    auto body = reader.Next();
    ASSERT_TRUE(body.has_value()) << i;
    tqv::session::wire::Reader r(*body);
    EXPECT_EQ(r.id(), i + 1);
    EXPECT_TRUE(r.Str() == texts[i]) << i;
  }
  writer.join();
  EXPECT_FALSE(reader.Next().has_value());  // the end
}

TEST_F(Socket, FillReadsWithoutWaitingAndTakeGivesOnlyWholeFrames) {
  FrameReader reader(fds_[1]);
  EXPECT_EQ(reader.Fill(), FrameReader::Filled::kNothing);  // nothing there: no wait
  const std::string two = Frame(1, "first") + Frame(2, "second");
  const std::string third = Frame(3, "third");
  ASSERT_TRUE(WriteAll(fds_[0], two + third.substr(0, 6)));
  EXPECT_EQ(reader.Fill(), FrameReader::Filled::kRead);
  for (std::uint64_t id : {1, 2}) {
    auto body = reader.Take();
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(tqv::session::wire::Reader(*body).id(), id);
  }
  EXPECT_FALSE(reader.Take().has_value());  // the third is not whole yet
  ASSERT_TRUE(WriteAll(fds_[0], third.substr(6)));
  EXPECT_EQ(reader.Fill(), FrameReader::Filled::kRead);
  auto body = reader.Take();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(tqv::session::wire::Reader(*body).Str(), "third");
  CloseWriter();
  EXPECT_EQ(reader.Fill(), FrameReader::Filled::kEnd);
  EXPECT_FALSE(reader.broken());
  // A length that breaks the rules is told apart from a frame not yet whole.
  TearDown();
  SetUp();
  FrameReader bad(fds_[1]);
  ASSERT_TRUE(WriteAll(fds_[0], std::string("\x03\0\0\0abc", 7)));
  EXPECT_EQ(bad.Fill(), FrameReader::Filled::kRead);
  EXPECT_FALSE(bad.Take().has_value());
  EXPECT_TRUE(bad.broken());
}

TEST_F(Socket, AFrameThatBreaksTheRulesEndsTheReading) {
  // A length below the smallest frame, and one cut short by the end.
  for (const std::string& bytes : {std::string("\x03\0\0\0abc", 7), Frame(9, "whole").substr(0, 10)}) {
    TearDown();
    SetUp();
    ASSERT_TRUE(WriteAll(fds_[0], bytes));
    CloseWriter();
    FrameReader reader(fds_[1]);
    EXPECT_FALSE(reader.Next().has_value());
  }
}

}  // namespace
