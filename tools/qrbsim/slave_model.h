#pragma once
// The relays of the QRB slave simulator: slaves by address, each with its
// identification text, its points by channel, category and data number, its
// queue of event texts and the rules that change how it answers. The model
// turns one request line into the reply a slave gives (or none).
//
// The simulator is the far end of the bus for tests; it is written from the
// bus format itself and shares no code with the programs it tests.
//
// Message format: requests ">" address "R"|"W" code ":" [values ":"]
// checksum CR (a request begins at the last ">" of its line: what stands
// before it is the rest of a request cut short, or noise), codes "F" (short form: one letter) or "0S1" / "0S1/3"
// (channel, category, data number, "/" last); replies "<" address type ":"
// [data ":"] checksum CR LF with type A (acknowledge), D (data, values
// separated by "/") or N (refused, code digit). Checksum: XOR of all
// characters through the last ":", two upper-case hex digits, or "XX".
// Message texts escape LF CR ! " $ & / : < > ? and 0x7F-0xFF as "$hh".
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrbsim {

struct SimRequest {
  int address = 0;
  char verb = 'R';   // R or W
  std::string code;  // as sent: "F", "0S1", "0S1/3"
  bool shortForm = false;
  int channel = 0;
  char category = 0;
  int first = 0;
  int last = 0;
  std::vector<std::string> values;  // of a write, unescaped
  bool checksumOk = false;
};

struct SimReply {
  std::string body;  // "<5D:1.5:" without checksum; or the bytes to send as they are (raw)
  bool raw = false;
  bool badChecksum = false;
  int lateMs = 0;  // sent this much later than the line's pause alone
};

struct Rule {
  enum class Kind { kRead, kWrite, kAny };
  enum class Action { kAck, kNak, kData, kSilent, kBadChecksum, kRaw, kLost, kLate };
  int address = 0;
  Kind kind = Kind::kAny;
  std::string code = "*";  // "*", the head code, or the code of its first point
  Action action = Action::kAck;
  std::string argument;  // NAK code, data text, raw bytes or milliseconds late
  int times = -1;        // -1: always
};

struct Slave {
  int address = 0;
  std::string id;
  std::map<std::string, std::string> points;  // code ("0S1", "C") -> value text (plain)
  // Real points that take a limited number of decimals: a write with more
  // is refused with NAK 8 (code -> decimals taken).
  std::map<std::string, int> decimals;
  std::deque<std::string> events;
  bool silent = false;
};

// Hook for answers a later kind of slave gives (recordings, terminal
// states ...): consulted before the plain point handling; nullopt passes on.
using AnswerHook = std::function<std::optional<std::optional<SimReply>>(Slave&, const SimRequest&)>;

class SlaveModel {
 public:
  Slave& AddSlave(int address);
  Slave* Find(int address);
  const Slave* Find(int address) const;
  void AddRule(const Rule& rule) { rules_.push_back(rule); }
  void RemoveRules(int address) { std::erase_if(rules_, [address](const Rule& r) { return r.address == address; }); }
  void AddHook(AnswerHook hook) { hooks_.push_back(std::move(hook)); }

  // The reply to a request line (with or without its CR); nullopt: silence
  // (bad checksum, broadcast, unknown or silent slave, silent rule).
  std::optional<SimReply> Answer(std::string_view line);

  static std::optional<SimRequest> ParseRequest(std::string_view line);
  static std::string PointCode(int channel, char category, int number);
  static std::string Escape(std::string_view text);
  static std::string Unescape(std::string_view text);
  static unsigned char Checksum(std::string_view text);

 private:
  std::optional<SimReply> ByRule(Slave& slave, const SimRequest& request);
  std::optional<SimReply> Plain(Slave& slave, const SimRequest& request);
  SimReply Read(Slave& slave, const SimRequest& request);
  SimReply Write(Slave& slave, const SimRequest& request);

  std::map<int, Slave> slaves_;
  std::vector<Rule> rules_;
  std::vector<AnswerHook> hooks_;
};

}  // namespace qrbsim
