#pragma once
// The upload program's small report files of the home and project folders:
//
// - the log switch (first line of home "\COMPORT.INI" beginning with "1",
//   read once at start-up); while it is off neither the bus log nor the
//   status logs are written;
// - the bus log home "\COMPORT.LOG": time, seven blanks, the line without
//   its carriage returns and line feeds;
// - the status log home "\MVN-STS.LOG" and its copy project "\MVN-STS.TMP"
//   in three layouts (0 heading, 1 ordinary line, 2 first line of a station);
// - the result file home "\MVN-RES.TMP" (one value a line for the caller);
// - the progress file project "\MVN-PGS.LOG", rewritten whole and copied
//   over home "\MVN-PGS.LOG": station\object\unit\STATUS TEXT;
// - the transfer log home "\MVN-TFR.LOG" (one line before each remote file
//   transfer);
// - the selection file home "\MVN-SEL.DAT": the current directory, the
//   evaluator's start folder.
//
// Each file is opened and closed around every write; files rewritten whole
// are replaced atomically, so a reader sees the old or the new text. In
// remote list mode none of them is written. A file that cannot be opened is
// skipped silently.
#include <string>

// Reads the log switch from home "\COMPORT.INI" (missing file: off).
void MVLog_ReadLogSwitch();
void MVLog_SetLogSwitch(bool on);
bool MVLog_LogSwitch();

void MVLog_ComPort(const std::string& line);
// layout 0: nine blanks and the text; 1: time, seven blanks, text; 2: a line
// feed before layout 1.
void MVLog_WriteStatus(const std::string& text, int layout);
// At start-up: deletes the status log when larger than size x 1000 bytes,
// and writes the heading when it does not exist (then).
void MVLog_PrepareStatusLog();
void MVLog_WriteResult(const std::string& text);
void MVLog_SetStatusText(const std::string& text);
const std::string& MVLog_GetStatusText();
void MVLog_WriteProgress();
void MVLog_WriteTransferLog(const std::string& text);

// Remembers the current directory as the current path and rewrites the
// selection file with it; 0 only when the directory cannot be read. A
// selection file that cannot be written gives message 11.
int MVPath_SetToCurrent();

// The home folder's file of that name.
std::string MVLog_HomeFile(const char* name);
