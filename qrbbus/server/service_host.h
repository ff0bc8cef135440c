#pragma once
// QRBBus as a service of the machine's supervisor: installing and removing
// the service and its event source, the facts the start decisions need, the
// service main function with its control handler, and the server's event
// log reports.
#include <string>

#include "platform/base/win_types.h"
#include "qrbbus/server/start_decision.h"

namespace qrbbus {

// The service name: the driver name of the configuration the command line
// names, at most 19 characters.
std::string ServiceNameFor(const std::string& commandLine);

// Whether the service is installed, its state and whether the user is an
// administrator.
ServiceFacts QueryServiceFacts(const std::string& serviceName);

// -install and -remove, with their boxes (service name as caption).
void InstallService(const std::string& serviceName, const std::string& pointerFile);
void RemoveService(const std::string& serviceName);
// Starting or stopping the service from the desktop (the process then ends).
void StartServiceNow(const std::string& serviceName);
void StopServiceNow(const std::string& serviceName);

// Runs the server as the service (the supervisor started this process);
// the process's exit code.
int RunAsService(const std::string& commandLine);

// The event log entry of a logged text's code: its type, its message number
// and its category (code - 1, - 20 001 or - 40 001 by severity).
struct EventEntry {
  WORD type;
  DWORD messageId;
  WORD category;
};
EventEntry EventEntryFor(int code);
// The server's event log source key (HKLM) for a service name.
std::string EventSourceKey(const std::string& serviceName);

// How long a stop waits for the server's orderly close (WM_CLOSE once a
// second, up to 20 times, then the close itself) before the process is ended.
inline constexpr int kCloseRepostCount = 20;
inline constexpr int kOrderlyCloseWaitMs = 30000;

}  // namespace qrbbus
