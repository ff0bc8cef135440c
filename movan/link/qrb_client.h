#pragma once
// The upload program's QRB client over the bus link: requests with their
// checksum and attempts, data replies, value reads with their streaks, the
// QRB error flag, and the breathing that lets window messages through.
// Requests go to the current unit's slave number on the station's port
// (run state).
//
// Limits: a request gives up after `attempts` failed attempts (an "N" reply
// or two replies that are neither "A" nor "N"; after the eighth attempt
// with two such replies at once); a value read gives up after `nofnac` "N"
// replies ("-99") or after the eighth bad reply in a row (empty).
#include <string>

// The error flag: 1 when a request or read failed, 0 when a data reply was
// read; the uploads also store their own codes (305, 700, 701 ...).
int MVQrb_GetError();
void MVQrb_SetError(int value);

// Sends the request line of text; with expect, until an "A:" reply: 1
// acknowledged (or sent when none is expected), 0 failed (message 226 once
// the attempts are used up; the error flag set).
int MVQrb_SendRequest(const std::string& text, int attempts, int expect);
// Reads replies until one has the type "D" or "N", at most three; the last.
std::string MVQrb_ReadReply();
// Reads one parameter: its value text ("$hh" decoded, an empty value a
// blank), "" when the read failed, "-99" after `nofnac` "N" replies.
std::string MVQrb_ReadValue(const std::string& code);
// Lets a window message through now and then, by the station's baud rate.
void MVQrb_Breathe();

// Tests: the error flag, the breathing counter.
void MVQrb_ResetForTest();
