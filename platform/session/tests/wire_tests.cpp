// Frames read back from a socket the way they come: several at once, split
// anywhere, larger than one read, or breaking the rules; descriptors that
// ride with frames.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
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

// Frames larger than the room a reader keeps: one read alone, one followed
// at once by a small frame, and the reader goes on with the next.
TEST_F(Socket, LargeFramesComeBackWholeAndTheReadingGoesOn) {
  std::string big(3u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 4093);
  FrameReader reader(fds_[1]);
  std::thread writer([&] {
    ASSERT_TRUE(WriteAll(fds_[0], Frame(1, big)));
    ASSERT_TRUE(WriteAll(fds_[0], Frame(2, "alone after it") + Frame(3, big) + Frame(4, "right behind")));
    CloseWriter();
  });
  const std::vector<std::string> texts = {big, "alone after it", big, "right behind"};
  for (size_t i = 0; i < texts.size(); ++i) {
    auto body = reader.Next();
    ASSERT_TRUE(body.has_value()) << i;
    tqv::session::wire::Reader r(*body);
    EXPECT_EQ(r.id(), i + 1);
    EXPECT_TRUE(r.StrView() == texts[i]) << i;
    EXPECT_FALSE(r.failed());
  }
  writer.join();
  EXPECT_FALSE(reader.Next().has_value());
}

// A writer's body is its frame without the length, as a reader takes it.
TEST(Writer, TakeBodyIsTheFrameAfterItsLength) {
  Writer w(tqv::session::wire::kSendReply, 77);
  w.U32(5).Str("text");
  const std::string frame = w.Frame();
  EXPECT_EQ(w.TakeBody(), frame.substr(4));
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

namespace {

// Writes a frame with a descriptor riding on its first byte.
bool WriteWithDescriptor(int socket, const std::string& frame, int fd) {
  return tqv::session::wire::SendWithDescriptor(socket, frame, fd, 0) == static_cast<long>(frame.size());
}

// Descriptors come in the order of the frames that carry them, also when
// the frames are read together with others; a reader that takes none
// closes them, so nothing stays open behind its back.
TEST_F(Socket, DescriptorsComeInTheOrderOfTheirFramesOrAreClosed) {
  for (bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "takes descriptors" : "takes none");
    int first[2], second[2];
    ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // All written before anything is read, so reads may take several.
    ASSERT_TRUE(WriteAll(sv[0], Frame(1, "plain")));
    ASSERT_TRUE(WriteWithDescriptor(sv[0], Frame(2, "first"), first[1]));
    ASSERT_TRUE(WriteAll(sv[0], Frame(3, "plain again")));
    ASSERT_TRUE(WriteWithDescriptor(sv[0], Frame(4, "second"), second[1]));
    ::close(first[1]);
    ::close(second[1]);
    ::close(sv[0]);
    std::vector<int> got;
    {
      FrameReader reader(sv[1], takes);
      for (std::uint64_t id = 1; id <= 4; ++id) {
        auto body = reader.Next();
        ASSERT_TRUE(body.has_value()) << id;
        EXPECT_EQ(tqv::session::wire::Reader(*body).id(), id);
        if (id % 2 == 0) got.push_back(reader.TakeDescriptor());
      }
      EXPECT_EQ(reader.TakeDescriptor(), -1);
      EXPECT_FALSE(reader.Next().has_value());
    }
    ::close(sv[1]);
    int ends[] = {first[0], second[0]};
    for (std::size_t i = 0; i < 2; ++i) {
      char c = 0;
      if (takes) {
        ASSERT_GE(got[i], 0);
        EXPECT_NE(::fcntl(got[i], F_GETFD) & FD_CLOEXEC, 0);
        ASSERT_EQ(::write(got[i], "x", 1), 1);
        EXPECT_EQ(::read(ends[i], &c, 1), 1) << "descriptor " << i << " is the one its frame carried";
        ::close(got[i]);
      } else {
        EXPECT_EQ(got[i], -1);
      }
      EXPECT_EQ(::read(ends[i], &c, 1), 0) << "no copy of the write end is left open";
      ::close(ends[i]);
    }
  }
}

}  // namespace
