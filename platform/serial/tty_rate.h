#pragma once
// Bit rates of a terminal through the kernel's free rate setting (termios2),
// internal to platform/serial. Kept apart because the kernel's termios2
// header cannot be included beside the C library's termios.h.
#include "platform/base/win_types.h"

namespace tqv::serial {

// Sets both directions to the rate; false with errno set.
bool SetTtyRate(int fd, DWORD rate);
// The output rate of the terminal; 0 when it cannot be read.
DWORD GetTtyRate(int fd);

}  // namespace tqv::serial
