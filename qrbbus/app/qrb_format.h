#pragma once
// The QRB message format as the server builds it: read, write and
// passthrough requests, the checksum, message escapes, the value encodings of
// writes and the time broadcast. Pure functions of their arguments.
//
// Requests are ">" address "R"|"W" then the point: short-form categories
// (B C D F L T) by their letter alone, all others by channel, letter and
// data number, with "/" and the last data number for a range; ":" ends the
// head, write values follow, each after ":" (first) or "/", and a final ":".
// The checksum is the XOR of every character up to that final ":", sent as
// two upper-case hex digits (or "XX" when checksums are off), then CR.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "qrbbus/app/qrb_value.h"

namespace qrbbus {

inline constexpr int kBroadcastAddress = 900;

bool IsShortFormCategory(int category);

// ">%dR%c:" or ">%dR%d%c%d[/%d]:".
std::string BuildReadRequest(int address, int channel, int category, int firstDataNumber, int count);

// One value of a write: its record and the decimal count of its point;
// null value for a data number without a point (it contributes nothing).
struct WriteValue {
  const QrbValue* value = nullptr;
  int decimals = 4;
};
// ">%dW%c" or ">%dW%d%c%d[/%d]", then ":" v1 "/" v2 ... ":".
std::string BuildWriteRequest(int address, int channel, int category, int firstDataNumber, int count,
                              const WriteValue* values);

// The text of a value to write, by its type: D "%d", I "%ld", R the float
// with the decimals ("%0.Nf", trailing zeros and then the point removed;
// "%0.f" below 1 decimal), M escaped to at most 80 characters. A real is
// rounded to its decimals by design (3.14159 with 4 decimals is 3.1416, 1e-5
// is 0); a whole real is written without a point (1e20 is
// 100000002004087734272, the float's own digits).
std::string EncodeWriteValue(const QrbValue& value, int decimals);
// Whether a write can carry the value as that text gives it: every finite
// real (not infinity or NaN), and a message whose escaped text fits the 80
// characters (a longer one would be cut).
bool WriteHoldsValue(const QrbValue& value);

// Escapes LF, CR, ! " $ & / : < > ? and 0x7F-0xFF as "$hh"; encoding stops
// once limit or more characters were produced (an escape is written whole).
std::string EncodeMessageValue(std::string_view text, size_t limit = 80);
// Every "$" with two hex digits becomes that character; the rest is copied.
std::string DecodeMessageValue(std::string_view text);

BYTE Checksum(std::string_view text);
// text + "%02X" (or "XX" when checksum is false) + CR.
std::string WithChecksum(std::string_view text, bool checksum);

// A passthrough: the client's text cut to 256 characters, and the address
// after a leading ">" and digit (0 when it has none).
struct Passthrough {
  std::string text;
  int target = 0;
};
Passthrough BuildPassthrough(std::string_view clientText);

// The time broadcast for a port at bitRate whose broadcast counter is
// counter (long form when it is a multiple of 10), stamped with the local
// time plus the time the message takes on the line; nothing when that time
// would pass midnight.
std::optional<std::string> BuildTimeBroadcast(DWORD bitRate, WORD counter, const SYSTEMTIME& localTime);

}  // namespace qrbbus
