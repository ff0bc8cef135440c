// The stand-ins' own devices: pseudo-terminals opened raw that keep or drop
// their line, bounded reads and writes, child processes and their exit
// codes, loopback TCP and the info file written whole.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/child_process.h"
#include "platform/testing/info_file.h"
#include "platform/testing/pty.h"
#include "platform/testing/tcp_socket.h"
#include "platform/testing/test_files.h"

namespace tqv::testing {
namespace {

bool EndsWith(const std::string& got, const std::string& tail) {
  return got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
}

ChildOptions Program(std::vector<std::string> argv) {
  ChildOptions options;
  options.argv = std::move(argv);
  return options;
}

// Waits up to timeoutMs for one descriptor and returns the event bits left in w.got; the tests
// read 0 as nothing ready, and a timeout of 0 makes it a check that does not wait.
unsigned PollOnce(int fd, int timeoutMs) {
  Watch w{fd};
  Poll(std::span(&w, 1), timeoutMs);
  return w.got;
}

TEST(Pty, BothSidesAreRawAndCarryBytesUnchanged) {
  Pty pty;
  // true: the maker keeps the terminal side open itself, so this master does not report a hang-up
  // during the test.
  ASSERT_TRUE(OpenPty(true, &pty));
  EXPECT_EQ(pty.path.rfind("/dev/pts/", 0), 0u) << pty.path;
  struct termios t{};
  ASSERT_TRUE(ReadTerminalSettings(pty.master.get(), &t));
  // ICANON off means no line buffering, ECHO off means nothing comes back, and ISIG off means ^C
  // is plain data; OPOST off stops LF from being turned into CR LF on output.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  Descriptor user = OpenTerminal(pty.path);
  ASSERT_TRUE(user.ok());
  // CR, LF, ^C and DEL pass as they are: no translation, no signal, no echo.
  const std::string bytes = "a\r\n\x03\x7f\x00z";
  ASSERT_TRUE(WriteAll(user.get(), std::string_view(bytes.data(), 7), 1000));
  std::string got;
  EXPECT_TRUE(ReadUntil(pty.master.get(), &got, 5000, [](const std::string& s) { return s.size() >= 7; }));
  EXPECT_EQ(got, std::string(bytes.data(), 7));
  ASSERT_TRUE(WriteAll(pty.master.get(), "back", 1000));
  EXPECT_EQ(ReadUntilQuiet(user.get(), 50, 2000), "back");
  EXPECT_EQ(ReadUntilQuiet(pty.master.get(), 30, 500), "");  // nothing echoed
}

// Without the maker holding the terminal side, the master tells whether a
// user has it open: the modem's drop of DTR.
TEST(Pty, AMasterWhoseSideNobodyHoldsReportsAHangUpUntilItIsOpened) {
  Pty held, free;
  ASSERT_TRUE(OpenPty(true, &held));
  // false: no descriptor holds the terminal side, which is what lets free's master report kHungUp
  // until a user opens it.
  ASSERT_TRUE(OpenPty(false, &free));
  EXPECT_FALSE(free.terminal.ok());
  EXPECT_EQ(PollOnce(held.master.get(), 0) & kHungUp, 0u);
  EXPECT_NE(PollOnce(free.master.get(), 0) & kHungUp, 0u);
  {
    Descriptor user = OpenTerminal(free.path);
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(PollOnce(free.master.get(), 0) & kHungUp, 0u);
  }
  // The user descriptor closed with its scope, so the hang-up is reported again: the state follows
  // the open count, not a one-time event.
  EXPECT_NE(PollOnce(free.master.get(), 0) & kHungUp, 0u);
  EXPECT_FALSE(OpenTerminal("/nonexistent/tty").ok());
}

TEST(LineIo, ReadUntilEndsWhenDoneOnTimeOutOrWhenTheOtherSideCloses) {
  Pty pty;
  ASSERT_TRUE(OpenPty(false, &pty));
  // Held through a unique_ptr so the closer thread below can drop the last user descriptor while
  // ReadUntil is waiting.
  auto user = std::make_unique<Descriptor>(OpenTerminal(pty.path));
  ASSERT_TRUE(WriteAll(user->get(), "abc\n", 1000));
  std::string got;
  EXPECT_TRUE(ReadUntil(pty.master.get(), &got, 5000, [](const std::string& s) { return EndsWith(s, "\n"); }));
  EXPECT_EQ(got, "abc\n");
  EXPECT_TRUE(ReadUntil(pty.master.get(), &got, 0, [](const std::string& s) { return !s.empty(); }));  // done at once

  ASSERT_TRUE(WriteAll(user->get(), "de", 1000));
  got.clear();
  auto start = std::chrono::steady_clock::now();
  // No newline ever comes, so the read runs its whole 200 ms and keeps the partial "de"; the 190
  // ms bound leaves room for clock granularity.
  EXPECT_FALSE(ReadUntil(pty.master.get(), &got, 200, [](const std::string& s) { return EndsWith(s, "\n"); }));
  EXPECT_EQ(got, "de");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

  // The last user closes its side: the wait ends long before its limit.
  got.clear();
  std::thread closer([&user] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    user.reset();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadUntil(pty.master.get(), &got, 20000, [](const std::string& s) { return EndsWith(s, "\n"); }));
  closer.join();
  // The limit was 20 s and the bound is 10 s, so passing shows the wait ended on the close and not
  // on the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(LineIo, AWakePipeEndsAPollUntilCleared) {
  WakePipe wake;
  ASSERT_TRUE(wake.ok());
  EXPECT_EQ(PollOnce(wake.fd(), 0), 0u);
  // Woken twice and cleared once: the check after Clear shows that one Clear drains every pending
  // wake, not a single one.
  wake.Wake();
  wake.Wake();
  EXPECT_NE(PollOnce(wake.fd(), 1000) & kReadable, 0u);
  wake.Clear();
  EXPECT_EQ(PollOnce(wake.fd(), 0), 0u);
}

TEST(ChildProcess, ExitCodesStreamsAndFolder) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tqv-child-" + std::to_string(ProcessId()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  WriteFile(err, "before\n");
  struct Case {
    const char* script;
    int exitCode;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"pwd; echo oops >&2", 0}, {"kill -TERM $$", 128 + kTerminateSignal}};
  // All four runs share out and err: the checks after the loop rely on output being truncated on
  // each start while errors are appended to what the file already held.
  for (const Case& c : cases) {
    ChildOptions options;
    options.argv = {"sh", "-c", c.script};
    options.dir = dir.string();
    options.output = out;
    options.errors = err;
    auto child = ChildProcess::Start(options);
    ASSERT_TRUE(child) << c.script;
    ASSERT_TRUE(child->Wait(10000)) << c.script;
    EXPECT_EQ(child->ExitCode(), c.exitCode) << c.script;
  }
  EXPECT_EQ(ReadFile(out), "");  // truncated by the last run
  EXPECT_EQ(ReadFile(err), "before\noops\n");
  ChildOptions pwd;
  pwd.argv = {"pwd"};
  pwd.dir = dir.string();
  pwd.output = out;
  auto child = ChildProcess::Start(pwd);
  ASSERT_TRUE(child && child->Wait(10000));
  // canonical, because the child's pwd reports the resolved folder, which can differ from
  // temp_directory_path when that goes through a symlink.
  EXPECT_EQ(ReadFile(out), std::filesystem::canonical(dir).string() + "\n");
  // A program that cannot be found makes Start return an empty result instead of a child that
  // exits.
  EXPECT_FALSE(ChildProcess::Start(Program({"no-such-program-here"})));
  std::filesystem::remove_all(dir);
}

// A stand-in program blocks its stop signals; a child it starts must still
// end on them.
TEST(ChildProcess, StartsWithNoSignalBlockedAndIsKilledAtItsEnd) {
  // Run on its own thread because the signal mask is per thread: the blocked stop signals stay out
  // of the main test thread, while the child started here must still come up with none blocked.
  std::thread starter([] {
    BlockStopSignals();
    auto child = ChildProcess::Start(Program({"sleep", "30"}));
    ASSERT_TRUE(child);
    // Wait(0) only checks: sleep 30 is still running.
    EXPECT_FALSE(child->Wait(0));
    child->Signal(kTerminateSignal);
    ASSERT_TRUE(child->Wait(10000));
    EXPECT_EQ(child->ExitCode(), 128 + kTerminateSignal);
  });
  starter.join();
  auto start = std::chrono::steady_clock::now();
  { auto child = ChildProcess::Start(Program({"sleep", "30"})); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Tcp, ALoopbackConnectionCarriesBytesBothWays) {
  TcpListener listener(0);
  ASSERT_TRUE(listener.ok());
  ASSERT_GT(listener.port(), 0);
  Descriptor client = ConnectLoopback(listener.port());
  ASSERT_TRUE(client.ok());
  // The listener turns readable when a connection waits, which Accept requires before it is
  // called.
  ASSERT_NE(PollOnce(listener.fd(), 5000) & kReadable, 0u);
  Descriptor server = listener.Accept();
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(SendAll(client.get(), "ping\r"));
  std::string got;
  EXPECT_TRUE(ReadUntil(server.get(), &got, 5000, [](const std::string& s) { return EndsWith(s, "\r"); }));
  EXPECT_EQ(got, "ping\r");
  ASSERT_TRUE(SendAll(server.get(), "pong\r\n"));
  got.clear();
  EXPECT_TRUE(ReadUntil(client.get(), &got, 5000, [](const std::string& s) { return EndsWith(s, "\n"); }));
  EXPECT_EQ(got, "pong\r\n");
  // A peer that is gone: sending fails instead of killing the process.
  client.Reset();
  // The first sends after the close can still land in the kernel's buffer; only a later one sees
  // the reset, so it tries up to 100 times, 5 ms apart.
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) {
    failed = !SendAll(server.get(), "late");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(failed);
}

TEST(InfoFile, IsReplacedWholeAndLeavesNoTemporary) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tqv-info-" + std::to_string(ProcessId()));
  std::filesystem::create_directories(dir);
  const std::string info = (dir / "line.info").string();
  ASSERT_TRUE(WriteInfoFile(info, "device=/dev/pts/1\n"));
  // The second write replaces the first whole: only its contents remain, whatever the first one
  // held.
  ASSERT_TRUE(WriteInfoFile(info, "device=/dev/pts/2\ntcp=5\n"));
  EXPECT_EQ(ReadFile(info), "device=/dev/pts/2\ntcp=5\n");
  // The folder does not exist, so the write fails instead of creating it.
  EXPECT_FALSE(WriteInfoFile((dir / "missing" / "line.info").string(), "x"));
  size_t files = 0;
  // Exactly one regular file is left: no temporary from the two writes or from the failed one
  // stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tqv::testing
