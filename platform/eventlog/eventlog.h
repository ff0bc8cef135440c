#pragma once
// The event log: a program registers its source under the key
// kApplicationSourcesKey\<source> of HKLM (EventMessageFile, TypesSupported);
// each report goes to the system's log (syslog, the source as its name, the
// priority from the type) and as one line to log/eventlog.log in the machine
// folder:
//   <local time>\t<type>\t<source>\t<category>\t0x<event id>\t<text>
// with the type "Error", "Warning", "Information", "Success", "Audit Success"
// or "Audit Failure", and the text the report's strings joined by blanks (a
// source's message file cannot be read here; the programs of this suite
// report "%1" messages, whose text is the first string). Tabs and line ends
// in a text are written as blanks, so that a report stays one line.
#include <string>

#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
inline constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
inline constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

// server: null, empty or this computer. A source name must be a valid key
// name (no separators); null with 87 otherwise.
HANDLE RegisterEventSourceA(const char* serverName, const char* sourceName);
BOOL DeregisterEventSource(HANDLE eventLog);
BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, void* userSid, WORD numStrings,
                  DWORD dataSize, const char** strings, void* rawData);

namespace tqv::eventlog {

inline constexpr const char* kApplicationSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// The machine's event log file (native).
std::string LogFile();

}  // namespace tqv::eventlog
