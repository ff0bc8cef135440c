// A test's X server takes a display number nobody holds: not one whose lock
// file a live server holds (a server starting, its sockets not yet made, or
// one that keeps only its lock file), and the server started is the one the
// test then talks to (its lock file names it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/testing/x_server.h"

namespace tqv::testing {
namespace {

TEST(XServer, TakesADisplayNumberNobodyHolds) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  // The lowest number without a server's lock file or sockets: where an
  // Xvfb that looks for a free number starts. A live process (this one)
  // holds it by its lock file alone.
  int held = 0;
  for (int n = 0; n < 1000 && held == 0; ++n)
    if (!DisplayHeld(n)) held = n;
  const std::string lock = "/tmp/.X" + std::to_string(held) + "-lock";
  const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
  ASSERT_GE(fd, 0) << lock;
  char pid[16];
  std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  ASSERT_EQ(::write(fd, pid, 11), 11);
  ::close(fd);
  ASSERT_TRUE(DisplayHeld(held));

  XServer server;
  std::string why;
  const bool started = StartXvfb(&server, &why);
  ::unlink(lock.c_str());
  ASSERT_TRUE(started) << why;
  EXPECT_NE(server.display, ":" + std::to_string(held));
  // The server holds its number by its lock file too, which names it.
  const std::string number = server.display.substr(1);
  // The process the lock file names (0 when there is none).
  auto lockHolder = [&] {
    char named[16] = {};
    const int lock = ::open(("/tmp/.X" + number + "-lock").c_str(), O_RDONLY);
    if (lock < 0) return 0;
    if (::read(lock, named, sizeof named - 1) <= 0) named[0] = '\0';
    ::close(lock);
    return std::atoi(named);
  };
  EXPECT_EQ(lockHolder(), static_cast<int>(server.pid)) << "the lock file of " << server.display;
  const int stopped = static_cast<int>(server.pid);
  StopXServer(&server);
  // Another test's server may take the number at once: ours holds it no more.
  EXPECT_TRUE(!DisplayHeld(std::stoi(number)) || lockHolder() != stopped) << "let go when stopped";
}

}  // namespace
}  // namespace tqv::testing
