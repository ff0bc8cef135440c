#pragma once
// The settings of one bus line: an interface section of the configuration
// file or an interface string ("PORT=COM1 SLAVE=5 BITRATE=19200 ...").
//
// Interface string tokens are found anywhere in the text, without regard to
// case; each value starts right after its token. PORT= takes the leading
// letters and digits (40 or more give an empty port); BITRATE= must be 300,
// 600, 1200, 2400, 4800, 9600, 19200 or 38400; DATABITS= 7 or 8; STOPBITS= 1
// or 2 (stored as code 0 or 2); PARITY= its first letter E, M, N, O or S;
// RTS= 0 to 3; TIMEOUT=, RETRIES=, TIMESYNC= and SLAVE= any number.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace qrbbus {

// Parity codes as the device control block has them.
inline constexpr BYTE kParityNone = 0;
inline constexpr BYTE kParityOdd = 1;
inline constexpr BYTE kParityEven = 2;
inline constexpr BYTE kParityMark = 3;
inline constexpr BYTE kParitySpace = 4;

struct InterfaceSettings {
  std::string port;  // interface strings only
  DWORD bitRate = 9600;
  BYTE dataBits = 7;
  BYTE stopBits = 0;  // 0 one stop bit, 2 two
  BYTE parity = kParityEven;
  DWORD rtsMode = 1;  // 0 idle, 1 enable, 2 handshake, 3 toggle
  int checksum = 1;
  // Milliseconds, kept whole (a 16-bit copy would turn 70000 into 4464).
  DWORD replyTimeout = 500;
  int retries = 2;
  int timeSyncRate = 60;  // seconds, 0 none
  int syncOnTimechange = 1;
  int alwaysReadEvents = 0;
  std::string eventFile = ".\\\\EVENT.LOG";
  int eventUpdateRate = 1000;
  int slave = 0;  // interface strings only
  bool configured = false;
};

// Parity code of a letter (first letter of a value): M mark, N none, O odd,
// S space, anything else even.
BYTE ParityFromLetter(char letter);
// "None", "Odd", "Even", "Mark", "Space".
const char* ParityName(BYTE parity);

// Whether a line of this name is a serial port ("COM..." in any case);
// every other line is reached by dialling.
bool IsComName(std::string_view name);

// Applies the tokens of text to settings. Returns the number of tokens
// found, negated when any value was invalid (the caller reports that).
int ApplyInterfaceString(std::string_view text, InterfaceSettings& settings);

}  // namespace qrbbus
