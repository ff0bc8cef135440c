#include "platform/testing/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace tqv::testing {
namespace {

constexpr int kOpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

}  // namespace

bool MakeRaw(int fd) {
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool ReadTerminalSettings(int fd, struct termios* settings) { return ::tcgetattr(fd, settings) == 0; }

Descriptor OpenTerminal(const std::string& path) {
  Descriptor fd(::open(path.c_str(), kOpenFlags));
  if (fd.ok()) MakeRaw(fd.get());
  return fd;
}

bool OpenPty(bool keepTerminal, Pty* pty) {
  Descriptor master(::posix_openpt(kOpenFlags));
  if (!master.ok() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return false;
  const char* name = ::ptsname(master.get());
  if (!name) return false;
  std::string path = name;
  // Opened once to set it raw; a side closed again leaves the master hung
  // up until its next user opens it.
  Descriptor terminal = OpenTerminal(path);
  if (!terminal.ok()) return false;
  pty->master = std::move(master);
  pty->terminal = keepTerminal ? std::move(terminal) : Descriptor();
  pty->path = std::move(path);
  return true;
}

}  // namespace tqv::testing
