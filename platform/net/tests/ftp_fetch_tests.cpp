// FTP fetches against the test FTP server: the file arrives whole under the
// local name; a wrong password, a missing file, a bad name or a server that
// lies about the file's size leave nothing behind and keep an older file.
#include "platform/net/ftp_fetch.h"

#include <unistd.h>

#include <filesystem>
#include <string>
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
