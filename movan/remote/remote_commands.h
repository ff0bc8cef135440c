#pragma once
// The "$" commands of a file station's command server, sent over the unit's
// port, and their answers: "$+" accepts, "$-" refuses (only the first two
// characters of a line count). Files come back by ZMODEM.
#include <string>

// Sends the line (log flag 1) and reads up to `polls` reply lines, one
// second of window messages apart: 1 on "$+", 0 on "$-" or when no answer
// came (message 222). A line that cannot be sent counts as success.
int MVLink_SendCommand(const std::string& line, int polls);
// The same exchange with the answer: 1 "$+", 0 "$-", -1 none in `polls`
// lines (message 222). `logged` (when not empty) goes to COMPORT.LOG in
// place of the line, for lines that carry a password.
int MVRemote_Command(const std::string& line, int polls, const std::string& logged = {});
// A name that may go into a "$#" or "$!DEL " line: a plain file name, no
// wildcards, separators, drive or "..".
// The earlier build's exchange: the line once, then up to `polls` lines
// (one message between two) until one begins with "$+"; a "$-" is read past.
// 1 accepted (or the line could not be sent, as MVRemote_Command), else 0.
int MVRemote_CommandUntilAccepted(const std::string& line, int polls);
bool MVRemote_IsPlainFileName(const std::string& name);
// "$&" + the remote directory, 6 polls: 1/0 as MVLink_SendCommand, without
// its message.
int MVLink_SetRemoteDir();
// "$>", the ZMODEM reception into the current folder and "$F": 1 received,
// 2 "$>" refused, 0 no answer to "$>" (message 215) or a failed reception
// (message 217). The file is taken only under the name it was asked for
// (`asked`, letters without regard to case); without one, under any name
// but those of the unit's own lists and settings. A refused name is written
// to the event log and the reception fails.
int MVLink_ReceiveFile(const std::string& asked = {});
// Whether the name is one of the files the unit folder holds for the
// program itself (its lists and settings), which no reception may replace.
bool MVRemote_IsOwnFileName(const std::string& name);
// The remote directory: the current directory without the project folder.
std::string MVRemote_Directory();
// Tests: "$" answers of a line, 1 "$+", 0 "$-", -1 no answer.
int MVRemote_Answer(const std::string& line);
