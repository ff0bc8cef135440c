/*
 * Tests LogFile and the text helpers, each run on a fresh machine from MachineTest, whose machine_
 * gives the root and drive C. They check that a Windows path maps into drive C with its folders
 * made, and that WriteLine writes CR LF line ends and keeps percent signs as data. They also check
 * that Append keeps and Truncate empties, that a failed Open keeps the file already open, and that
 * lines from forked processes arrive whole and in order.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/log/log_file.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fs = std::filesystem;
using tqv::log::LogFile;

namespace {

using tqv::testing::ReadFile;

class LogFileTest : public tqv::testing::MachineTest {};

}  // namespace

TEST_F(LogFileTest, WindowsPathMakesFolderAndWritesCrLfLines) {
  LogFile log;
  ASSERT_TRUE(log.Open("C:\\Temp\\QMT\\deep\\dev.log", LogFile::Mode::Truncate));
  EXPECT_TRUE(log.IsOpen());
  EXPECT_TRUE(log.WriteLine("first"));
  // The lone LF becomes CR LF, the existing CR LF stays single, and %s%n are written literally.
  EXPECT_TRUE(log.WriteLine("FAILED -->\n Method:\tX\r\n Message:\t%s%n"));
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(ReadFile(machine_.driveC() / "Temp" / "QMT" / "deep" / "dev.log"),
            "first\r\nFAILED -->\r\n Method:\tX\r\n Message:\t%s%n\r\n");
}

TEST_F(LogFileTest, AppendKeepsAndTruncateEmpties) {
  fs::path file = machine_.root() / "native" / "a.log";
  {
    LogFile log;
    ASSERT_TRUE(log.Open(file.string(), LogFile::Mode::Append));
    log.WriteLine("one");
  }
  {
    LogFile log;
    ASSERT_TRUE(log.Open(file.string(), LogFile::Mode::Append));
    log.WriteLine("two");
  }
  EXPECT_EQ(ReadFile(file), "one\r\ntwo\r\n");
  LogFile log;
  ASSERT_TRUE(log.Open(file.string(), LogFile::Mode::Truncate));
  EXPECT_EQ(ReadFile(file), "");
  // Write adds no CR LF and leaves the lone LF as it is.
  EXPECT_TRUE(log.Write("raw\n"));
  EXPECT_EQ(ReadFile(file), "raw\n");
}

TEST_F(LogFileTest, FailedOpenReportsErrorAndKeepsOpenFile) {
  fs::path file = machine_.root() / "b.log";
  LogFile log;
  ASSERT_TRUE(log.Open(file.string(), LogFile::Mode::Truncate));
  // A folder where the file should be cannot be opened for writing.
  fs::create_directories(machine_.root() / "adir");
  SetLastError(0);
  // Opening a folder for writing fails, so GetLastError must change from the 0 set just before.
  EXPECT_FALSE(log.Open((machine_.root() / "adir").string(), LogFile::Mode::Append));
  EXPECT_NE(GetLastError(), 0u);
  // The descriptor from the first Open still writes.
  EXPECT_TRUE(log.WriteLine("still here"));
  EXPECT_EQ(ReadFile(file), "still here\r\n");

  LogFile closed;
  // A LogFile that was never opened refuses with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(closed.WriteLine("nowhere"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(LogFileTest, LinesOfSeveralProcessesNeverInterleave) {
  fs::path file = machine_.root() / "shared.log";
  constexpr int kProcesses = 4;
  constexpr int kLines = 300;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child opens its own descriptor and leaves with _exit, so the parent's test state never
    // runs its exit code in the child.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      LogFile log;
      if (!log.Open(file.string(), LogFile::Mode::Append)) ::_exit(1);
      // Lines differ in length per process: p = 3 writes 350 bytes of 'd'.
      std::string filler(200 + p * 50, static_cast<char>('a' + p));
      for (int i = 0; i < kLines; ++i) {
        if (!log.WriteLine(std::to_string(p) + ":" + std::to_string(i) + ":" + filler)) ::_exit(2);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 1 means the open failed and 2 means a write failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all = ReadFile(file);
  std::map<int, int> nextOf;
  size_t start = 0;
  int lines = 0;
  while (start < all.size()) {
    size_t end = all.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = all.substr(start, end - start);
    // The process number is one digit, which holds since kProcesses is below 10.
    int p = line[0] - '0';
    // Searching from index 2 skips "p:": for "2:17:ccc", c2 is 4 and i is 17.
    size_t c2 = line.find(':', 2);
    int i = std::stoi(line.substr(2, c2 - 2));
    // nextOf[p] starts at 0, so each process's numbers must run 0, 1, 2... with none lost,
    // repeated or reordered.
    EXPECT_EQ(i, nextOf[p]) << "process " << p;
    nextOf[p] = i + 1;
    EXPECT_EQ(line.substr(c2 + 1), std::string(200 + p * 50, static_cast<char>('a' + p)));
    ++lines;
    // Skips the CR LF.
    start = end + 2;
  }
  // 4 processes times 300 lines give 1200.
  EXPECT_EQ(lines, kProcesses * kLines);
}

TEST(LogText, CrLfAndTimestamps) {
  // The CR LF after b is not doubled.
  EXPECT_EQ(tqv::log::ToCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(tqv::log::ToCrLf("\n"), "\r\n");
  SYSTEMTIME t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 4;
  t.wMilliseconds = 12;
  EXPECT_EQ(tqv::log::Timestamp(t), "2024-03-07 09:05:04");
  // Milliseconds are padded to three digits: 12 gives ".012".
  EXPECT_EQ(tqv::log::TimestampMs(t), "2024-03-07 09:05:04.012");
  SYSTEMTIME now = tqv::log::LocalNow();
  // The current time varies, so only plausible ranges are checked.
  EXPECT_GE(now.wYear, 2020);
  EXPECT_GE(now.wMonth, 1);
  EXPECT_LE(now.wMonth, 12);
}
