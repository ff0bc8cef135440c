#pragma once
// The simulated modem's behaviour, without any input or output of its own:
// a Hayes-style command interpreter and the states of a call, fed with the
// bytes the computer (DTE) sends, the bytes the far line sends, and the time.
// The program (modem_line.h) moves bytes between the model and the devices.
//
// States: command mode; dialling (the result of the number table comes after
// the number's delay; any byte from the computer aborts with NO CARRIER);
// online (bytes pass both ways); online command mode (after the "+++" escape,
// the call still up: ATO goes back online, ATH hangs up).
//
// The number table decides what a dial gives (script lines, ParseScriptLine):
//   number N connect DEVICE [delay MS] [text CONNECT-TEXT...]
//   number N busy|nocarrier|nodialtone|noanswer [delay MS]
//   default busy|nocarrier|nodialtone|noanswer   (numbers not in the table)
//   dialtone on|off     (off: every dial gives NO DIALTONE)
//   guard MS            (escape guard time, default 1000)
//   hangup              (the far end drops the call now)
// Numbers are compared by their digits, "*" and "#" only ("555-1234" is
// "5551234"); dial modifiers (T, P, W, ",", ";", "@", "!") are ignored.
//
// Events (what a transcript shows) are kept as lines such as
// "cmd ATD5551234", "result CONNECT", "online /dev/pts/7", "escape",
// "hangup command", "hangup dtr", "hangup far", "dte closed".
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modemsim {

// What the modem does to the far line; the program opens real devices,
// tests record the calls.
class FarLine {
 public:
  virtual ~FarLine() = default;
  virtual bool Open(const std::string& device) = 0;  // false: the call fails (NO CARRIER)
  virtual void Close() = 0;
};

enum class DialResult { kConnect, kBusy, kNoCarrier, kNoDialtone, kNoAnswer };

struct NumberEntry {
  DialResult result = DialResult::kNoCarrier;
  std::string device;  // for kConnect
  int delayMs = 0;
  std::string connectText = "CONNECT";
};

class ModemModel {
 public:
  enum class State { kCommand, kDialling, kOnline, kOnlineCommand };

  explicit ModemModel(FarLine& line) : line_(line) {}

  // One script line (empty lines and "#" comments are fine); false with a
  // reason when it is not understood.
  bool ScriptLine(std::string_view line, std::string* error);

  void FromDte(std::string_view bytes, int64_t nowMs);
  void FromLine(std::string_view bytes);
  void Tick(int64_t nowMs);
  // The computer dropped DTR (on a pseudo-terminal: closed its side); after
  // &D0 the call stays up.
  void DteDropped();
  // The far end dropped the call.
  void FarDropped();

  std::string TakeToDte() { return std::exchange(toDte_, {}); }
  std::string TakeToLine() { return std::exchange(toLine_, {}); }
  std::vector<std::string> TakeEvents() { return std::exchange(events_, {}); }
  State state() const { return state_; }
  // Milliseconds until Tick has something to do (-1: nothing pending).
  int64_t NextTickIn(int64_t nowMs) const;

 private:
  void CommandByte(char c, int64_t nowMs);
  void RunCommandLine(const std::string& line, int64_t nowMs);
  // Executes the commands after "AT"; false on an error.
  bool Execute(std::string_view cmds, int64_t nowMs, bool* resultGiven);
  void StartDial(const std::string& number, int64_t nowMs);
  void FinishDial();
  void HangUp(const char* why);
  void Reset();
  void Result(const std::string& text, int code);
  void Event(std::string text) { events_.push_back(std::move(text)); }
  void FlushHeldPlus();

  FarLine& line_;
  std::map<std::string, NumberEntry> numbers_;
  DialResult unknownResult_ = DialResult::kNoCarrier;
  bool dialtone_ = true;
  int64_t guardMs_ = 1000;

  State state_ = State::kCommand;
  bool echo_ = true;
  bool verbose_ = true;
  bool quiet_ = false;
  bool dtrIgnored_ = false;  // &D0: the call outlives the computer's port
  std::map<int, int> registers_;
  std::string commandLine_;
  bool lineOpen_ = false;

  NumberEntry dialling_;
  int64_t dialDoneAt_ = 0;

  int64_t lastDteAt_ = 0;  // time of the last byte from the computer while online
  int plusHeld_ = 0;       // "+" held back as a possible escape

  std::string toDte_, toLine_;
  std::vector<std::string> events_;
};

// The digits, "*" and "#" of a dial string.
std::string DialledNumber(std::string_view dialString);

}  // namespace modemsim
