/*
 * Simulates an AT-command modem as a state machine with four states: command, dialling, online and
 * online command. It is driven by bytes from the computer (FromDte), bytes from the far line
 * (FromLine), time (Tick) and script lines. Replies for the computer, bytes for the line and event
 * texts pile up in buffers that the owner takes and sends on. A number table filled by script
 * lines decides each dial's result, delay, device and connect text. The far line is opened and
 * closed through the FarLine the model was built with. Owners ask NextTickIn for the time until
 * the next Tick is due.
 */
#include "tools/modemsim/modem_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

namespace modemsim {
namespace {

// Ties each dial result to its script word, its verbose text and its numeric code.
struct ResultText {
  DialResult result;
  const char* word;  // in scripts
  const char* text;  // to the computer
  int code;          // numeric form (ATV0)
};

constexpr ResultText kResults[] = {
    {DialResult::kConnect, "connect", "CONNECT", 1},
    {DialResult::kNoCarrier, "nocarrier", "NO CARRIER", 3},
    {DialResult::kNoDialtone, "nodialtone", "NO DIALTONE", 6},
    {DialResult::kBusy, "busy", "BUSY", 7},
    {DialResult::kNoAnswer, "noanswer", "NO ANSWER", 8},
};

const ResultText* ByWord(const std::string& word) {
  for (const auto& r : kResults)
    if (word == r.word) return &r;
  return nullptr;
}

// A result missing from kResults falls back to the NO CARRIER entry.
const ResultText& Of(DialResult result) {
  for (const auto& r : kResults)
    if (r.result == result) return r;
  return kResults[1];
}

// Only plain digits, at most nine of them, are accepted, so the value always fits; "250" gives
// 250, while "-5" and "" fail.
bool ToInt(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = std::stoll(text);
  return true;
}

constexpr int kOk = 0, kError = 4;

}  // namespace

// Keeps digits, '*' and '#' and drops everything else, so "T 555-1234" gives "5551234". Script
// numbers and dial strings both pass through here, so they match however they were written.
std::string DialledNumber(std::string_view dialString) {
  std::string number;
  for (char c : dialString)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#') number.push_back(c);
  return number;
}

// Blank lines and lines starting with '#' are accepted and do nothing. For example, "number
// 555-1234 busy delay 500" stores key "5551234": BUSY after 500 ms.
bool ModemModel::ScriptLine(std::string_view text, std::string* error) {
  std::istringstream in{std::string(text)};
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  auto fail = [&](const std::string& why) {
    *error = why + ": " + std::string(text);
    return false;
  };
  if (word == "number") {
    std::string number, result;
    if (!(in >> number >> result)) return fail("number wants a number and a result");
    const ResultText* r = ByWord(result);
    if (!r || DialledNumber(number).empty()) return fail("bad number line");
    NumberEntry entry;
    entry.result = r->result;
    // Only a connect entry takes a device, and it must be the third word.
    if (r->result == DialResult::kConnect && !(in >> entry.device)) return fail("connect wants a device");
    std::string option;
    while (in >> option) {
      int64_t ms = 0;
      std::string value;
      // A delay with a missing or non-numeric value falls through to "unknown option delay".
      if (option == "delay" && in >> value && ToInt(value, &ms)) {
        entry.delayMs = static_cast<int>(ms);
      } else if (option == "text") {
        // text takes the rest of the line, so it has to be the last option.
        std::getline(in >> std::ws, entry.connectText);
        if (entry.connectText.empty()) return fail("text wants a text");
      } else {
        return fail("unknown option " + option);
      }
    }
    // A later line for the same number replaces the earlier entry.
    numbers_[DialledNumber(number)] = entry;
    return true;
  }
  std::string value;
  in >> value;
  if (word == "default") {
    const ResultText* r = ByWord(value);
    // connect is refused as a default because it would have no device.
    if (!r || r->result == DialResult::kConnect) return fail("default wants busy, nocarrier, nodialtone or noanswer");
    unknownResult_ = r->result;
    return true;
  }
  if (word == "dialtone") {
    if (value != "on" && value != "off") return fail("dialtone wants on or off");
    dialtone_ = value == "on";
    return true;
  }
  if (word == "guard") {
    if (!ToInt(value, &guardMs_)) return fail("guard wants milliseconds");
    return true;
  }
  if (word == "hangup") {
    FarDropped();
    return true;
  }
  return fail("unknown command " + word);
}

// The event is recorded even when quiet. Verbose output is "\r\nOK\r\n"; numeric output is "0\r".
void ModemModel::Result(const std::string& text, int code) {
  Event("result " + text);
  if (quiet_) return;
  toDte_ += verbose_ ? "\r\n" + text + "\r\n" : std::to_string(code) + "\r";
}

void ModemModel::FromDte(std::string_view bytes, int64_t nowMs) {
  for (char c : bytes) {
    switch (state_) {
      case State::kCommand:
      case State::kOnlineCommand:
        CommandByte(c, nowMs);
        break;
      // The aborting byte itself is dropped.
      case State::kDialling:
        // Any key aborts the dial.
        Event("dial aborted");
        state_ = State::kCommand;
        Result("NO CARRIER", 3);
        break;
      case State::kOnline:
        // A first '+' starts an escape only after a guard time of silence, and at most three are
        // held. With three held, a fourth '+' falls to the else branch, which sends all four to
        // the line.
        if (plusHeld_ > 0 && c == '+' && plusHeld_ < 3) {
          ++plusHeld_;
        } else if (plusHeld_ == 0 && c == '+' && nowMs - lastDteAt_ >= guardMs_) {
          plusHeld_ = 1;
        } else {
          FlushHeldPlus();
          toLine_.push_back(c);
        }
        // Every byte restarts the guard, so the silence after "+++" is measured from the last '+'.
        lastDteAt_ = nowMs;
        break;
    }
  }
}

void ModemModel::FlushHeldPlus() {
  toLine_.append(static_cast<size_t>(plusHeld_), '+');
  plusHeld_ = 0;
}

// Far-end bytes reach the computer only while online; in the other states they are dropped.
void ModemModel::FromLine(std::string_view bytes) {
  if (state_ == State::kOnline) toDte_.append(bytes);
  // In online command mode the far end's bytes are lost, as on a modem
  // without buffering.
}

// With guard 1000 and "+++" typed at 5000 to 5100 ms, the first Tick at or after 6100 ms switches
// to online command and replies OK.
void ModemModel::Tick(int64_t nowMs) {
  if (state_ == State::kDialling && nowMs >= dialDoneAt_) FinishDial();
  if (state_ == State::kOnline && plusHeld_ > 0 && nowMs - lastDteAt_ >= guardMs_) {
    if (plusHeld_ == 3) {
      plusHeld_ = 0;
      state_ = State::kOnlineCommand;
      Event("escape");
      Result("OK", kOk);
    } else {
      // Fewer than three held '+' at the end of the guard were data after all, so they go to the
      // line.
      FlushHeldPlus();
    }
  }
}

// Returns -1 when no timer runs, and 0 when one is already due.
int64_t ModemModel::NextTickIn(int64_t nowMs) const {
  if (state_ == State::kDialling) return std::max<int64_t>(0, dialDoneAt_ - nowMs);
  if (state_ == State::kOnline && plusHeld_ > 0) return std::max<int64_t>(0, lastDteAt_ + guardMs_ - nowMs);
  return -1;
}

// The echo comes first, so the CR is echoed too. LF is ignored, and characters past 256 are
// dropped.
void ModemModel::CommandByte(char c, int64_t nowMs) {
  if (echo_) toDte_.push_back(c);
  if (c == '\r') {
    std::string line = std::exchange(commandLine_, {});
    RunCommandLine(line, nowMs);
  } else if (c == '\b' || c == 0x7f) {
    if (!commandLine_.empty()) commandLine_.pop_back();
  } else if (c != '\n' && commandLine_.size() < 256) {
    commandLine_.push_back(c);
  }
}

// From "xxat e0", AT is found at index 2 in the upper-cased copy, and the commands " e0" are cut
// from the raw text.
void ModemModel::RunCommandLine(const std::string& raw, int64_t nowMs) {
  // Text before "AT" (line noise, a stray LF) is skipped; a line without
  // "AT" is ignored, as a modem does.
  std::string upper = raw;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t at = upper.find("AT");
  if (at == std::string::npos) return;
  std::string cmds = raw.substr(at + 2);
  Event("cmd AT" + cmds);
  bool resultGiven = false;
  // Commands before a failing one have already taken effect when ERROR is sent.
  if (!Execute(cmds, nowMs, &resultGiven)) Result("ERROR", kError);
  else if (!resultGiven) Result("OK", kOk);
}

bool ModemModel::Execute(std::string_view cmds, int64_t nowMs, bool* resultGiven) {
  size_t i = 0;
  // A command with no digits, or more than five, gets the fallback, so a bare "E" means E0.
  auto number = [&](int fallback) {
    size_t start = i;
    while (i < cmds.size() && std::isdigit(static_cast<unsigned char>(cmds[i]))) ++i;
    if (start == i || i - start > 5) return fallback;
    return std::stoi(std::string(cmds.substr(start, i - start)));
  };
  while (i < cmds.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(cmds[i++])));
    switch (c) {
      case ' ':
        break;
      case 'E':
        echo_ = number(0) != 0;
        break;
      case 'V':
        verbose_ = number(0) != 0;
        break;
      case 'Q':
        quiet_ = number(0) != 0;
        break;
      // Z resets the settings, but it ends a call only from online command mode.
      case 'Z':
        number(0);
        if (state_ == State::kOnlineCommand) HangUp("command");
        Reset();
        return true;  // the rest of the line is not read
      case 'H':
        // Only H0 is accepted; H1 is an error.
        if (number(0) != 0) return false;
        if (state_ == State::kOnlineCommand) HangUp("command");
        break;
      // O returns to the call only from online command mode, and replies with the last dial's
      // connect text; this result replaces OK.
      case 'O':
        number(0);
        if (state_ != State::kOnlineCommand) {
          Result("NO CARRIER", 3);
        } else {
          state_ = State::kOnline;
          lastDteAt_ = nowMs;
          Result(dialling_.connectText, 1);
        }
        *resultGiven = true;
        return true;
      // The rest of the line is the dial string. Its result comes later from FinishDial, or at
      // once when the delay is zero, because StartDial ticks immediately.
      case 'D': {
        if (state_ == State::kOnlineCommand) return false;
        std::string dialled = DialledNumber(cmds.substr(i));
        if (dialled.empty()) return false;
        StartDial(dialled, nowMs);
        *resultGiven = true;
        return true;
      }
      case 'I':
        number(0);
        toDte_ += "\r\nTQV modem simulator\r\n";
        break;
      case 'S': {
        // S7=30 stores 30; S7? then prints "030". A register number is required.
        int reg = number(-1);
        if (reg < 0) return false;
        if (i < cmds.size() && cmds[i] == '=') {
          ++i;
          registers_[reg] = number(0);
        } else if (i < cmds.size() && cmds[i] == '?') {
          ++i;
          char text[16];
          std::snprintf(text, sizeof text, "%03d", registers_[reg]);
          toDte_ += verbose_ ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\r";
        } else {
          return false;
        }
        break;
      }
      case '&':
      {
        // &C, &K, &W ...: accepted and without effect here; &F restores the
        // factory settings, &D0 makes the modem ignore DTR (&D1 to &D3 hang
        // up on its drop).
        if (i >= cmds.size() || !std::isalpha(static_cast<unsigned char>(cmds[i]))) return false;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(cmds[i++])));
        int value = number(0);
        if (letter == 'F') Reset();
        if (letter == 'D') {
          // &D accepts 0 to 3; only &D0 makes DTR be ignored.
          if (value > 3) return false;
          dtrIgnored_ = value == 0;
        }
        break;
      }
      // These commands are accepted and their numbers are read and ignored.
      case 'X':
      case 'L':
      case 'M':
      case 'B':
      case 'N':
      case 'W':
        number(0);
        break;
      default:
        return false;
    }
  }
  return true;
}

// Restores the settings only; the number table, the state and any call are left as they are.
void ModemModel::Reset() {
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  dtrIgnored_ = false;
  registers_.clear();
}

// A number not in the table gets the default result. With dial tone off, every dial ends at once
// with NO DIALTONE.
void ModemModel::StartDial(const std::string& number, int64_t nowMs) {
  auto it = numbers_.find(number);
  if (it != numbers_.end()) {
    dialling_ = it->second;
  } else {
    dialling_ = NumberEntry{};
    dialling_.result = unknownResult_;
  }
  if (!dialtone_) {
    dialling_.result = DialResult::kNoDialtone;
    dialling_.delayMs = 0;
  }
  Event("dial " + number);
  state_ = State::kDialling;
  dialDoneAt_ = nowMs + dialling_.delayMs;
  // Starting the guard at the dial means a "+++" sent right after connecting still needs a full
  // guard of silence before it.
  lastDteAt_ = nowMs;
  Tick(nowMs);
}

void ModemModel::FinishDial() {
  if (dialling_.result != DialResult::kConnect) {
    state_ = State::kCommand;
    const ResultText& r = Of(dialling_.result);
    Result(r.text, r.code);
    return;
  }
  // A connect entry whose device cannot be opened ends as NO CARRIER.
  if (!line_.Open(dialling_.device)) {
    Event("line failed " + dialling_.device);
    state_ = State::kCommand;
    Result("NO CARRIER", 3);
    return;
  }
  lineOpen_ = true;
  state_ = State::kOnline;
  // Clears any held '+' so none of them carry into the new call.
  plusHeld_ = 0;
  Result(dialling_.connectText, 1);
  Event("online " + dialling_.device);
}

// Sends no result itself: FarDropped adds NO CARRIER, and ATH or ATZ get theirs from
// RunCommandLine.
void ModemModel::HangUp(const char* why) {
  if (lineOpen_) line_.Close();
  lineOpen_ = false;
  plusHeld_ = 0;
  state_ = State::kCommand;
  Event(std::string("hangup ") + why);
}

// A dial in progress is dropped without a result. Replies still waiting for the computer are
// thrown away.
void ModemModel::DteDropped() {
  Event("dte closed");
  commandLine_.clear();
  if (state_ == State::kOnline || state_ == State::kOnlineCommand) {
    // After &D0 the call stays up and its state does not change.
    if (!dtrIgnored_) HangUp("dtr");
  }
  else if (state_ == State::kDialling) state_ = State::kCommand;
  // What was meant for the computer is lost with the connection.
  toDte_.clear();
}

// Outside a call this does nothing, so a script "hangup" while idle is harmless.
void ModemModel::FarDropped() {
  if (state_ != State::kOnline && state_ != State::kOnlineCommand) return;
  HangUp("far");
  Result("NO CARRIER", 3);
}

}  // namespace modemsim
