#pragma once
// The QRB slave simulator: the relays of a bus line on the far side of a
// pseudo-terminal. A test (or the tqv-qrbsim program) opens the line's other
// side as a serial port and talks to the slaves of the model; the simulator
// answers each request line as its slave would, paced at the line's bit rate
// when one is set, and keeps a timed transcript of every line it received.
//
// What the line does to replies is set per simulator: checksums on or off,
// noise or an echo of the request before a reply, an "&" inside replies,
// replies continued over two lines, replies split over two writes, a pause
// before answering. Everything is set by script commands (sim_script.h), at
// start and while it runs.
//
// Time on the line: with a bit rate, each byte takes 10 bits; a reply starts
// no earlier than the request it answers has finished on the line, and its
// bytes leave one by one at the bit rate.
//
// The simulator runs one thread; the model is shared with the caller under a
// lock.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/line_io.h"
#include "tools/qrbsim/slave_model.h"

namespace qrbsim {

struct LineOptions {
  int bitRate = 0;  // 0: no pacing
  bool checksums = true;
  std::string noise;
  bool echo = false;
  bool amp = false;
  bool continuation = false;
  size_t splitAt = 0;  // 0: replies in one write
  int splitPauseMs = 0;
  int delayMs = 0;
};

struct TranscriptEntry {
  double ms = 0;     // since the simulator started
  std::string line;  // as received, with its CR
};

class TerminalBank;
class DolvBank;

// What scripts change.
struct SimState {
  SlaveModel model;
  LineOptions line;
  // Relay terminals with recordings (terminal_model.h), made on first use.
  std::shared_ptr<TerminalBank> terminals;
  // DOLV recorders (dolv_model.h), made on first use.
  std::shared_ptr<DolvBank> dolv;
};

// The bank in slot (one of the state's), made on first use; its Answer then
// takes part in the model's replies.
template <typename Bank>
Bank& BankOf(SimState& state, std::shared_ptr<Bank>& slot) {
  if (!slot) {
    slot = std::make_shared<Bank>();
    std::shared_ptr<Bank> bank = slot;
    state.model.AddHook([bank](Slave& slave, const SimRequest& request) { return bank->Answer(slave, request); });
  }
  return *slot;
}

class Simulator {
 public:
  // Makes the pseudo-terminal; Start runs the line.
  Simulator();
  // Works on a terminal that exists (a side of a pseudo-terminal pair, a
  // serial port) instead, in raw mode.
  explicit Simulator(const std::string& device);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool ok() const { return line_.ok(); }
  // The device the other side opens ("/dev/pts/N"), or the one given.
  const std::string& devicePath() const { return device_; }

  // Script commands, one per line (sim_script.h); false with the first
  // error (line number and text) in *error.
  bool Command(std::string_view script, std::string* error = nullptr);
  void Start();
  void Stop();

  std::vector<TranscriptEntry> Transcript() const;
  // The received lines alone.
  std::vector<std::string> Lines() const;
  void ClearTranscript();
  // Every received line is also appended to this file ("%.3f line").
  void SetTranscriptFile(const std::string& path);

  // A point's value, "" when the slave or point is missing.
  std::string Point(int address, const std::string& code) const;
  // Runs f on the model under the lock.
  template <class F>
  auto WithState(F f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }

  // Bytes of request lines received and answered completely, and bytes
  // written to the line: a caller waits on them to know the line is quiet.
  unsigned long long handled() const { return handled_.load(); }

  // The bytes that answer one request line (with its CR), as the line would
  // carry them; the line (or recordAs, when given) goes into the transcript.
  // nullopt: no answer. *options, when given, receives the line options in
  // force.
  std::optional<std::string> AnswerLine(const std::string& line, LineOptions* options = nullptr,
                                        const std::string& recordAs = {});
  unsigned long long sent() const { return sent_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  void Run();
  void HandleLine(const std::string& line);
  // ACK or NAK alone (a DOLV recorder's reader answering a dump line).
  void HandleControl(char answer);
  std::string Frame(const SimReply& reply, const LineOptions& o) const;
  void Send(const std::string& bytes, const LineOptions& o, Clock::time_point earliest);
  std::chrono::nanoseconds ByteTime(int bitRate) const;

  tqv::testing::Descriptor line_;      // the simulator's end of the line
  tqv::testing::Descriptor terminal_;  // own pseudo-terminal: kept open so that the line stays up between users
  tqv::testing::WakePipe wake_;
  std::string device_;
  mutable std::mutex mutex_;
  SimState state_;
  std::vector<TranscriptEntry> transcript_;
  std::string transcriptFile_;
  Clock::time_point started_;
  Clock::time_point lineFree_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long long> handled_{0};
  std::atomic<unsigned long long> sent_{0};
};

}  // namespace qrbsim
