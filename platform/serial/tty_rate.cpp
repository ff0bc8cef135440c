// Free bit rates (BOTHER) on Linux terminals.
#include "platform/serial/tty_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tqv::serial {

bool SetTtyRate(int fd, DWORD rate) {
  struct termios2 t;
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = rate;
  t.c_ospeed = rate;
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

DWORD GetTtyRate(int fd) {
  struct termios2 t;
  if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace tqv::serial
