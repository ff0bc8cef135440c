#pragma once
// The station loop: the station's files, whether it is due (its poll
// record "MVN.DAT"), the connection (directly, or by having the modem
// dialer Telvix dial it), the walk over its objects and units or a single
// "UNIT:" request, and the station end that closes the line and hangs up.
//
// Line states: 2 hanging up, 3 finished, 4 dialing, 5 connected.
#include <string>

#include "movan/unit/line.h"

inline constexpr int kMVLineHangingUp = 2;
inline constexpr int kMVLineFinished = 3;
inline constexpr int kMVLineDialing = 4;
inline constexpr int kMVLineConnected = 5;

// --- the station loop (station_loop.cpp) ----------------------------------
int MVStn_New();
void MVStn_End();
int MVStn_GetLineState();
// Sets the line kind when nonzero; the line kind.
int MVStn_ConnectionType(int kind);
// The connected flag, or a line kind 1 given by a CONNECTION line (which
// then also sets the flag).
int MVStn_IsConnected();
// Opens the station's port with the SPIN.CNF settings (plain: no parity,
// 8 data bits, 1 stop bit); message 991, "Error Opening Port: COM%d" and
// result "3" when it cannot be opened.
int MVStn_OpenPort(int plain);
// The station's line (the two functions above) as the units take it.
MVLine& MVStn_Line();

// --- the poll record (poll_record.cpp) ------------------------------------
// Reads "MVN.DAT" (last connection, poll counter) and, for the line state
// connected, advances the counter and rewrites the file for the current
// local time (replaced whole); 1/0.
int MVStn_UpdatePollRecord(int lineState);
// The poll counter as last read or written.
int MVStn_PollCounter();
// Advances the counter of a modem station that is skipped because its
// counter stands above 1, so that it is dialled again every POL-INT runs.
int MVStn_AdvanceSkippedCounter();

// --- the modem dialer (modem.cpp) -----------------------------------------
int MVModem_Dial();
int MVModem_HangUp();
int MVModem_ReadResult();
// The dialer program: root folder + "\MODEM3\Telvix".
std::string MVModem_DialerPath();
// Tests: forgets the missing-file mark.
void MVModem_ResetForTest();
