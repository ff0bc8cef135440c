#pragma once
// Finding, starting and reaching the session's broker (internal, the
// program's side). A program that needs the session and finds no broker
// starts one and waits for it to listen as long as it lives and holds the
// session's lock, however busy the machine is, and starts another when the
// one it started ended without serving (it found the session kept by a
// broker that was ending, or ended before this program came); it gives up
// only when no broker program is there, when it starts brokers that end
// one after the other (kMaxStarts), or when a broker holds the session and
// does not listen for kConnectLimit.
#include <chrono>
#include <string>

namespace tqv::session::detail {

inline constexpr int kMaxStarts = 5;
inline constexpr auto kConnectLimit = std::chrono::seconds(60);

// The broker program: the one TQV_SESSIOND names, else the first one found
// where the README says; it is started only when no other user can change
// it or a folder on its way (tqv::fs::CheckCodeFile), by its canonical path.
struct BrokerFound {
  std::string program;  // empty when none is found or the one found is refused
  std::string refusal;  // why the one found is not started; "" otherwise
};
BrokerFound BrokerProgram();
// The session's lock file and the broker's idle time (TQV_SESSION_IDLE_MS).
std::string LockPath();
int IdleMs();

// A broker this program started, watched until it ends.
class StartedBroker {
 public:
  StartedBroker() = default;
  ~StartedBroker();
  StartedBroker(const StartedBroker&) = delete;
  StartedBroker& operator=(const StartedBroker&) = delete;
  // Starts the broker program detached (its own session, no zombie, no
  // inherited descriptors); false when it could not be started.
  bool Start(const std::string& program);
  // It was started and has not ended.
  bool Lives() const;

 private:
  int pidfd_ = -1;
};

// A broker holds the session's lock (it serves, starts or ends).
bool BrokerHoldsLock(const std::string& lockPath);
// A connection to the broker's socket, the peer's user checked; -1 when none.
int TryConnect(const std::string& socketPath);

}  // namespace tqv::session::detail
