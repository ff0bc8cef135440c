#pragma once
// The command dialogue with a Hayes-style modem over a serial port: commands
// and their result lines, quiet pauses and the "+++" escape from a call back
// to the modem's command mode. The line devices of the telephony layer and
// the dialer stand-in both talk to their modems through it.
//
// Waits are bounded; a wait may also be cut short by a cancel flag, checked
// at least every 20 ms.
#include <atomic>
#include <string>

namespace tqv::serial {
class Port;
}

namespace tqv::telephony::at {

// Sends the text as it is.
void Send(serial::Port& port, const std::string& text);
// The next non-empty line from the modem that is not the echo of a command
// (lines end with LF, CRs are dropped: a command's echo ends with its CR and
// the CR LF of the result that follows); "" when none came within the time
// (or the wait was cancelled).
std::string ReadLine(serial::Port& port, int timeoutMs, const std::atomic<bool>* cancel = nullptr);
// Sends the command with CR and reads its answer; true when it is "OK".
bool Command(serial::Port& port, const std::string& command, int timeoutMs, std::string& answer);
// Reads and drops what comes for ms.
void Pause(serial::Port& port, int ms);
// After "+++": the modem answers "OK" once it has heard a guard time of
// silence, counted from when it read the "+"s, which on a busy machine is
// later than they were written. Waits at least the guard time and then for
// that "OK", at most a command's time more: a command sent before the modem
// has left the connection would go to the far end as data. True when the
// "OK" came.
bool AwaitEscape(serial::Port& port, int guardMs, int commandMs);
// The whole escape: a guard time of silence, "+++", AwaitEscape.
bool Escape(serial::Port& port, int guardMs, int commandMs);

// A modem's final result of a dial ("CONNECT 9600", "BUSY", ...).
enum class DialOutcome { kConnect, kBusy, kNoCarrier, kNoDialtone, kNoAnswer, kError, kNoReply };
DialOutcome OutcomeOf(const std::string& answer);

}  // namespace tqv::telephony::at
