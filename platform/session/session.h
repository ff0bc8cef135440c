#pragma once
// The process's connection to the desktop session. The session is kept by a
// broker process (tqv-sessiond) listening on a socket in the machine's
// session folder; the first process that needs it starts it, and it ends
// itself shortly after its last client has gone. Every process that uses
// windows, atoms, the clipboard or local COM servers has one connection,
// made on first use.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/session/handles.h"

namespace tqv::session {

// Connects when not yet connected; false when the session cannot be reached.
bool Connect();
// Whether a session runs on this machine (its broker holds the session's
// lock: it serves, or is starting), or this process is connected; asks the
// broker nothing and starts nothing.
bool SessionRuns();
// Connects only to a session that runs, starting none; false when none does.
bool ConnectToRunningSession();

// A program whose broker ends (killed, or crashed) joins the next one at
// once with its windows (and so its DDE service names), its class objects
// and its watches of windows, under the same handles (README, "Re-joining").
// Where it cannot (no broker can be started, the machine's broker is of
// another build, the broker does not take its windows back), it would run on
// where no other program reaches it: it ends instead. The handler set here
// runs first, on a thread of the session layer, with the reason, to write
// the program's own log line (it must not use the session); then a line goes
// to stderr and the process ends with kSessionLostExitCode.
using SessionLostHandler = std::function<void(const std::string& why)>;
void SetSessionLostHandler(SessionLostHandler handler);
inline constexpr int kSessionLostExitCode = 3;
bool IsConnected();
// The socket path of the session of the current machine.
std::string BrokerSocketPath();

// Runs the broker in this process until it has been idle for idleMs after
// its last client left (the body of tqv-sessiond). Returns the exit code;
// exits with 0 at once when another broker holds the session.
int RunBroker(int idleMs);

// The system time was set: the session posts WM_TIMECHANGE to every
// top-level window. The broker notices a change of the system clock by
// itself; a program that sets the clock (or a test) may announce it too.
// False when the session cannot be reached.
bool AnnounceTimeChange();

// Tests: how many messages this process has sent to windows of other
// processes on a direct link (not through the broker).
std::uint64_t DirectSendCount();
// Tests: how many requests this process has made of the broker and waited
// for its answer (each a round trip through the broker's process).
std::uint64_t BrokerCallCount();
// Tests: how many connections a broker has taken this process on (the
// first, and one for each time it joined a broker again); a connection to
// a broker that ended before it answered is not counted.
std::uint64_t ConnectionCount();
// Tests: where a unit test has no broker program at hand, the broker runs on
// a thread of the test process instead of as its own process.
void UseInProcessBroker(bool on);
// Tests: the broker on a thread of this process ends as a killed broker
// would; the process joins the next one (on a thread again).
void EndInProcessBrokerForTests();
// Tests: destroys this process's windows and queues, closes the connection
// and stops an in-process broker, so that the next test (with a fresh
// machine folder) starts from nothing.
void ResetForTests();

}  // namespace tqv::session
