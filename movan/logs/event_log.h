#pragma once
// The event log, data folder + "\MVN-LOG.001": opened for appending at
// start-up and kept open. Each entry is a line feed, the 24-character local
// time, a blank and the text (a catalog text by number, or a plain text).
// When the file has reached size x 100 bytes after an entry it is closed and
// opened again for appending (it keeps growing; nothing is deleted).
// Nothing is opened or written in remote list mode; a log that cannot be
// opened is skipped silently.
#include <string>

void MVLog_OpenEventLog();
void MVLog_CloseEventLog();
// The catalog text of the number (its number "%03d" when no catalog is open).
void MVLog_EventNumber(int number);
void MVLog_EventText(const std::string& text);
// Catalog message 10, then each given file name as a plain entry.
void MVLog_FileError(const char* first, const char* second = nullptr, const char* third = nullptr);
// The event log's path (data folder + "\MVN-LOG.001").
std::string MVLog_EventLogPath();
