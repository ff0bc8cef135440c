// FTP fetches against the test FTP server: the file arrives whole under the
// local name; a wrong password, a missing file, a bad name or a server that
// lies about the file's size leave nothing behind and keep an older file.
#include "platform/net/ftp_fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_files.h"
#include "tools/stationsrv/ftp_test_server.h"

namespace {

namespace fs = std::filesystem;

fs::path Made(const fs::path& dir) {
  fs::create_directories(dir);
  return dir;
}

class FtpFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::testing::WriteFile(served_ / "drec 5.zip", std::string(300000, 'z') + "end");
  }
  void TearDown() override { fs::remove_all(root_); }
  tqv::net::FtpRequest Request(const std::string& file) const {
    tqv::net::FtpRequest r;
    r.server = server_.address();
    r.user = "rec";
    r.password = "pw;5";
    r.remoteFile = file;
    r.localPath = (local_ / "got.zip").string();
    return r;
  }
  fs::path root_ = fs::temp_directory_path() / ("net-ftp-" + std::to_string(::getpid()));
  fs::path served_ = Made(root_ / "served");
  fs::path local_ = Made(root_ / "local");
  stationsrv::FtpTestServer server_{served_, "rec", "pw;5"};
};

TEST_F(FtpFetchTest, FetchesTheWholeFile) {
  ASSERT_TRUE(server_.ok());
  std::string error;
  ASSERT_TRUE(tqv::net::FtpFetch(Request("drec 5.zip"), &error)) << error;
  EXPECT_EQ(tqv::testing::ReadFile(local_ / "got.zip"), std::string(300000, 'z') + "end");
  EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator()), 1);
}

// The fetch writes nothing on the caller's standard output (asking the
// server for the file's size gives header lines, which are no output).
TEST_F(FtpFetchTest, WritesNothingOnStandardOutput) {
  ASSERT_TRUE(server_.ok());
  const fs::path captured = root_ / "stdout.txt";
  std::fflush(stdout);
  const int saved = ::dup(1);
  std::FILE* out = std::fopen(captured.c_str(), "w");
  ASSERT_TRUE(out);
  ::dup2(fileno(out), 1);
  std::string error;
  const bool fetched = tqv::net::FtpFetch(Request("drec 5.zip"), &error);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(out);
  EXPECT_TRUE(fetched) << error;
  EXPECT_EQ(tqv::testing::ReadFile(captured), "");
}

TEST_F(FtpFetchTest, FailuresLeaveTheOlderFileAndNoPart) {
  ASSERT_TRUE(server_.ok());
  const struct {
    const char* file;
    const char* password;
  } cases[] = {{"missing.zip", "pw;5"}, {"drec 5.zip", "wrong"}, {"../drec 5.zip", "pw;5"}, {"", "pw;5"}};
  for (const auto& c : cases) {
    tqv::testing::WriteFile(local_ / "got.zip", "older");
    auto r = Request(c.file);
    r.password = c.password;
    std::string error;
    EXPECT_FALSE(tqv::net::FtpFetch(r, &error)) << c.file;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find(c.password), std::string::npos) << error;
    EXPECT_EQ(tqv::testing::ReadFile(local_ / "got.zip"), "older") << c.file;
    EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator()), 1) << c.file;
  }
}

// A fetch killed mid-way (its process gone with SIGKILL) leaves its
// temporary file; the next fetch of that file removes it, so the folder
// ends with the fetched file alone.
TEST_F(FtpFetchTest, WhatAKilledFetchLeftIsGoneAfterTheNextFetch) {
  ASSERT_TRUE(server_.ok());
  const std::string big(64 << 20, 'b');
  tqv::testing::WriteFile(served_ / "big.zip", big);
  auto r = Request("big.zip");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    tqv::net::FtpFetch(r, &error);
    ::_exit(0);
  }
  // Killed once part of the file has arrived.
  bool started = false;
  for (int i = 0; i < 20000 && !started; ++i) {
    for (const auto& e : fs::directory_iterator(local_)) {
      std::error_code ec;
      if (fs::file_size(e.path(), ec) > 0 && !ec) started = true;
    }
    if (!started) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(started);
  const auto left = tqv::testing::FileNames(local_);
  ASSERT_TRUE(!left.empty() && !left.count("got.zip")) << "the kill did not land inside the fetch";
  std::string error;
  ASSERT_TRUE(tqv::net::FtpFetch(r, &error)) << error;
  EXPECT_EQ(tqv::testing::FileNames(local_), std::set<std::string>{"got.zip"});
  EXPECT_EQ(fs::file_size(local_ / "got.zip"), big.size());
}

// A server whose listed size and stream disagree: it names too few bytes,
// too many, none at all, or streams without end. Every fetch fails within
// its stall time, writes nothing past the listed size and keeps the older
// file.
TEST_F(FtpFetchTest, ASizeTheStreamDoesNotMatchFailsTheFetch) {
  const struct {
    std::vector<std::string> options;
    const char* what;
  } cases[] = {{{"--claim-size", "10"}, "more than the 10 bytes"},
               {{"--claim-size", "400000"}, "300003 of the 400000 bytes"},
               {{"--no-size"}, "lists no size"},
               {{"--endless"}, "more than the 300003 bytes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    stationsrv::FtpTestServer liar(served_, "rec", "pw;5", c.options);
    ASSERT_TRUE(liar.ok());
    tqv::testing::WriteFile(local_ / "got.zip", "older");
    auto r = Request("drec 5.zip");
    r.server = liar.address();
    std::string error;
    EXPECT_FALSE(tqv::net::FtpFetch(r, &error));
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
    EXPECT_EQ(tqv::testing::ReadFile(local_ / "got.zip"), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator()), 1);
  }
}

}  // namespace

namespace {

// A server whose control connection goes silent once the client has logged
// in: it greets, takes the user and password, names its folder, then
// answers nothing more (the connection stays open until the test ends).
class SilentControlServer {
 public:
  SilentControlServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentControlServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    if (client_ >= 0) ::close(client_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool ok() const { return port_ > 0; }

 private:
  void Serve() {
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client_ < 0) return;
    Say("220 ready\r\n");
    std::string line;
    char c;
    while (::read(client_, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.rfind("USER", 0) == 0) Say("331 password please\r\n");
      else if (line.rfind("PASS", 0) == 0) Say("230 logged in\r\n");
      else if (line.rfind("PWD", 0) == 0) Say("257 \"/\" is the folder\r\n");
      line.clear();  // anything else: no answer
    }
  }
  void Say(const std::string& text) { (void)!::write(client_, text.data(), text.size()); }

  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A control connection that stops answering ends the fetch within the same
// stall bound as a silent data connection, not after libcurl's own 120 s.
TEST(FtpFetchStall, ASilentControlConnectionEndsTheFetchWithinTheStallBound) {
  SilentControlServer server;
  ASSERT_TRUE(server.ok());
  const fs::path local = fs::temp_directory_path() / ("net-ftp-silent-" + std::to_string(::getpid()));
  fs::create_directories(local);
  tqv::net::FtpRequest r;
  r.server = server.address();
  r.user = "rec";
  r.password = "pw";
  r.remoteFile = "drec_5.zip";
  r.localPath = (local / "got.zip").string();
  r.stallTimeoutS = 2;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tqv::net::FtpFetch(r, &error));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10)) << error;
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(local));
  fs::remove_all(local);
}

}  // namespace
