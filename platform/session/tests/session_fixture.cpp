/*
 * Test helpers that reach the session broker through a raw Unix socket, and that collect the
 * notices a watcher window received about windows that are gone.
 */
#include "platform/session/tests/session_fixture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/session/queue.h"
#include "platform/session/sync.h"

namespace tqv::session::testing {

int ConnectRawToBroker() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = BrokerSocketPath();
  // The path and its terminating NUL must fit in sun_path; a longer path gives -1 instead of being
  // cut short.
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<HWND> WindowsToldGone(HWND notify, UINT message, int ms, bool untilFirst) {
  std::vector<HWND> gone;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Stops at the deadline or, with untilFirst, after the first pass that found any notice; every
  // notice drained in that pass is returned.
  while (std::chrono::steady_clock::now() < end && !(untilFirst && !gone.empty())) {
    MSG m;
    while (PeekMessageA(&m, notify, message, message, PM_REMOVE)) gone.push_back(reinterpret_cast<HWND>(m.wParam));
    // Sleeps up to 20 ms or until input arrives, so the loop does not spin between polls.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return gone;
}

}  // namespace tqv::session::testing
