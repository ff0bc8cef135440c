#pragma once
// Pseudo-terminals and terminal devices for the test programs that play
// hardware (relay simulator, modem, pseudo-terminal pair) and their tests.
// Their own: the programs under test reach terminals through the serial
// facility (platform/serial), which no stand-in uses, so that a stand-in
// never shares a fault with what it tests.
//
// Everything here opens devices non-blocking, close-on-exec and without
// making them a controlling terminal, and sets them raw: bytes pass as they
// are, with no echo, line editing or signal characters.
#include <termios.h>

#include <string>

#include "platform/testing/line_io.h"

namespace tqv::testing {

// A new pseudo-terminal: its master end, and the path of its terminal side
// ("/dev/pts/N"), which starts raw.
struct Pty {
  Descriptor master;
  // The terminal side held open by the maker, when asked for: the line then
  // stays up between users, and their closes are not seen on the master.
  Descriptor terminal;
  std::string path;
};
// False when no pseudo-terminal can be had.
bool OpenPty(bool keepTerminal, Pty* pty);

// Opens a terminal device (a pseudo-terminal's side, a serial port) raw;
// not ok when it cannot be opened.
Descriptor OpenTerminal(const std::string& path);
// Sets an open terminal raw; false when fd is no terminal.
bool MakeRaw(int fd);
// The line settings of a terminal; on a master, those its terminal side has.
bool ReadTerminalSettings(int fd, struct termios* settings);

}  // namespace tqv::testing
