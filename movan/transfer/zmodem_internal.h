#pragma once
// Codes and waits the ZMODEM files share (internal to the transfer unit).
// The internal codes never become a transfer's result: they say that a
// header or subpacket was bad, which counts as an error.
namespace movan::zmodem {

inline constexpr int kBadCrc = -1000;     // a header or subpacket failed its CRC
inline constexpr int kGarbage = -1001;    // too much garbage before a header
inline constexpr int kBadFrame = -1002;   // a frame end or cancel where none belongs
inline constexpr int kTooLong = -805;     // a data subpacket of more than 1024 bytes

// Time-outs in milliseconds.
inline constexpr long kPadWait = 1000;       // each wait for "*"
inline constexpr int kPadTimeouts = 10;      // waits in a row before giving up
inline constexpr long kCharWait = 2500;      // characters inside headers and data
inline constexpr long kSecondCanWait = 120;  // the characters after a first CAN
inline constexpr long kHexTailWait = 55;     // CR, LF, XON after a hex header
inline constexpr long kGarbageLimit = 2048;
// How long a ZRPOS sent after an error may stay unanswered before garbage
// counts as a new error: the sender answers only after the data it had
// already queued, which on a line with deep buffers is many kilobytes. As
// long as a header may be awaited in silence.
inline constexpr long kPositionAnswerWait = kPadWait * kPadTimeouts;

}  // namespace movan::zmodem
