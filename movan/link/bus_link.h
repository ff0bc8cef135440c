#pragma once
// The bus link: the upload program's layer between its upload logic and the
// serial class library. It opens and closes the station's COM port (a table
// of ports 1 to 8), sends request lines character by character with the
// station's pacing, reads reply lines with the program's time-outs, logs
// every line to COMPORT.LOG, hands a line to the IEC 61850 / TCP bridge
// instead of the port when the unit is reached that way, runs ZMODEM
// receptions with the program's transfer status, and measures elapsed time.
//
// Time-outs run on the stopwatch, a monotonic clock of elapsed
// milliseconds (the process's processor time stands still while it waits).
// Waits poll the port and give the processor away between polls (the
// port's Idle, at most a millisecond).
#include <cstddef>
#include <string>

namespace movan {
class CComChannel;
}

// The longest line the link sends or takes in, in characters.
inline constexpr size_t kMVLinkLineMax = 255;
// The most bytes one reply read takes in, kept or not (control characters,
// "&", line ends): a line that never falls silent but carries no reply ends
// the read here, as 255 kept characters do.
inline constexpr size_t kMVLinkReplyBytesMax = 4 * kMVLinkLineMax;

// 1 when the port is (already) open; 0 when it cannot be opened, also for a
// port number outside the table (1 to 8).
int MVLink_OpenPort(int port, long baud, char parity, int dataBits, int stopBits, long pacingMs);
// Closes the device (DTR and RTS drop) and restores what the holders saved;
// 1.
int MVLink_ClosePort(int port);
// Closes every open port and forgets the table (program end, tests).
void MVLink_CloseAllPorts();
// The open port's channel, null when the port is not open.
movan::CComChannel* MVLink_Channel(int port);

// Sends the text (at most 255 characters) with its caret escapes: "^RTS+"
// raises RTS, "^RTS-" lowers it, "^^" and a character sends that
// character's code minus 64, any other "^" is dropped; a carriage return
// right after an escape ends the line unsent. With logFlag 1 the line goes
// to COMPORT.LOG as "Send:      <text>". A unit reached through the bridge
// (protocol other than "QRB" at a directly connected station) hands the line
// to the bridge and returns its result; else 1.
int MVLink_SendLine(int port, const std::string& text, const std::string& protocol, int logFlag);
// The older recorders' sender: ACK or NAK alone, ">" lines paced 170 ms a
// character; 1.
int MVLink_SendRecorderLine(int port, const std::string& text);
// A poll for one line: empty at once when nothing waits; else the printable
// characters and DLE up to LF, CR or DLE, 255 characters, or `windelaymodem`
// (0: 2000) ms without a new character.
std::string MVLink_ReceiveLine(int port, int logFlag);
// True when characters wait on the open port (they are left there).
bool MVLink_InputWaiting(int port);
// One QRB reply: a leading line feed, the characters of 0x20 and above
// without "&", until a line feed ends it (not after "&"), the time-out passes
// in silence (`windelaydirect` or `windelaymodem` by the station's line
// kind, 0: 2000 ms) or 255 characters; CR LF appended to replies of more
// than 5 characters; empty when nothing came. Logged as "Receive:   ...".
std::string MVLink_ReceiveReply(const std::string& protocol, int port);
// start 1: resets, returns 0; start 0: milliseconds since the last reset.
long MVLink_Stopwatch(int start);
