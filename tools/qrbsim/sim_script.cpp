#include "tools/qrbsim/sim_script.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/qrbsim/simulator.h"
#include "tools/qrbsim/dolv_model.h"
#include "tools/qrbsim/terminal_script.h"

namespace qrbsim {
namespace {

bool OnOff(const std::string& w, bool& out) {
  if (w == "on") out = true;
  else if (w == "off") out = false;
  else return false;
  return true;
}

bool Number(const std::string& w, int& out) {
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  if (w.empty() || *end) return false;
  out = static_cast<int>(v);
  return true;
}

bool RunLine(SimState& s, std::string_view line, std::string& why) {
  auto w = ScriptWords(line);
  if (w.empty() || w[0][0] == '#') return true;
  const std::string& cmd = w[0];
  int address = 0;
  auto needAddress = [&]() {
    if (w.size() < 2 || !Number(w[1], address)) {
      why = "slave address expected";
      return false;
    }
    return true;
  };
  if (cmd == "slave") {
    if (!needAddress()) return false;
    Slave& slave = s.model.AddSlave(address);
    if (w.size() >= 3 && w[2] == "id") slave.id = UnescapeScriptText(ScriptRest(line, 3));
    return true;
  }
  if (cmd == "point") {
    if (!needAddress() || w.size() < 3) return why = "point ADDR CODE [VALUE]", false;
    s.model.AddSlave(address).points[w[2]] = UnescapeScriptText(ScriptRest(line, 3));
    return true;
  }
  if (cmd == "decimals") {
    int n = 0;
    if (!needAddress() || w.size() < 4 || !Number(w[3], n) || n < 0) return why = "decimals ADDR CODE N", false;
    s.model.AddSlave(address).decimals[w[2]] = n;
    return true;
  }
  if (cmd == "event") {
    if (!needAddress()) return false;
    s.model.AddSlave(address).events.push_back(UnescapeScriptText(ScriptRest(line, 2)));
    return true;
  }
  if (cmd == "silent") {
    bool on = false;
    if (!needAddress() || w.size() < 3 || !OnOff(w[2], on)) return why = "silent ADDR on|off", false;
    s.model.AddSlave(address).silent = on;
    return true;
  }
  if (cmd == "norules") {
    if (!needAddress()) return false;
    s.model.RemoveRules(address);
    return true;
  }
  if (cmd == "rule") {
    if (!needAddress() || w.size() < 5) return why = "rule ADDR KIND CODE ACTION [ARG] [times N]", false;
    Rule r;
    r.address = address;
    if (w[2] == "read") r.kind = Rule::Kind::kRead;
    else if (w[2] == "write") r.kind = Rule::Kind::kWrite;
    else if (w[2] == "any") r.kind = Rule::Kind::kAny;
    else return why = "kind read, write or any", false;
    r.code = w[3];
    std::string rest = ScriptRest(line, 5);
    size_t times = rest.rfind(" times ");
    if (rest.rfind("times ", 0) == 0) times = 0;
    if (times != std::string::npos) {
      std::string count = rest.substr(rest.find("times ", times) + 6);
      if (!Number(count, r.times) || r.times <= 0) return why = "times N", false;
      rest = rest.substr(0, times);
    }
    const std::string& action = w[4];
    if (action == "ack") r.action = Rule::Action::kAck;
    else if (action == "nak") r.action = Rule::Action::kNak;
    else if (action == "data") r.action = Rule::Action::kData;
    else if (action == "silent") r.action = Rule::Action::kSilent;
    else if (action == "badsum") r.action = Rule::Action::kBadChecksum;
    else if (action == "lost") r.action = Rule::Action::kLost;
    else if (action == "raw") r.action = Rule::Action::kRaw;
    else if (action == "late") r.action = Rule::Action::kLate;
    else return why = "unknown action " + action, false;
    r.argument = UnescapeScriptText(rest);
    if (r.action == Rule::Action::kNak && r.argument.empty()) return why = "nak CODE", false;
    long late = 0;
    if (r.action == Rule::Action::kLate && (!ScriptNumber(r.argument, late) || late < 0 || late > 60000))
      return why = "late MS", false;
    s.model.AddRule(r);
    return true;
  }
  if (cmd == "baud") {
    if (w.size() < 2 || !Number(w[1], s.line.bitRate)) return why = "baud RATE", false;
    return true;
  }
  if (cmd == "checksum") return w.size() >= 2 && OnOff(w[1], s.line.checksums) ? true : (why = "checksum on|off", false);
  if (cmd == "echo") return w.size() >= 2 && OnOff(w[1], s.line.echo) ? true : (why = "echo on|off", false);
  if (cmd == "amp") return w.size() >= 2 && OnOff(w[1], s.line.amp) ? true : (why = "amp on|off", false);
  if (cmd == "continuation")
    return w.size() >= 2 && OnOff(w[1], s.line.continuation) ? true : (why = "continuation on|off", false);
  if (cmd == "noise") {
    s.line.noise = UnescapeScriptText(ScriptRest(line, 1));
    return true;
  }
  if (cmd == "split") {
    int at = 0, pause = 0;
    if (w.size() < 3 || !Number(w[1], at) || !Number(w[2], pause) || at < 0) return why = "split BYTES MS", false;
    s.line.splitAt = static_cast<size_t>(at);
    s.line.splitPauseMs = pause;
    return true;
  }
  if (cmd == "delay") {
    if (w.size() < 2 || !Number(w[1], s.line.delayMs)) return why = "delay MS", false;
    return true;
  }
  if (RunTerminalLine(s, line, why)) return why.empty();
  if (RunDolvLine(s, line, why)) return why.empty();
  why = "unknown command " + cmd;
  return false;
}

}  // namespace

bool ScriptNumber(const std::string& word, long& out) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end) return false;
  out = v;
  return true;
}

std::vector<std::string> ScriptWords(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::string ScriptRest(std::string_view line, size_t n) {
  size_t pos = 0;
  for (size_t k = 0; k < n; ++k) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
  }
  if (pos < line.size() && line[pos] == ' ') ++pos;
  return std::string(line.substr(std::min(pos, line.size())));
}

std::string UnescapeScriptText(std::string_view t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\' || i + 1 >= t.size()) {
      out += t[i];
      continue;
    }
    char c = t[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == '\\') out += '\\';
    else if (c == 'x' && i + 2 < t.size()) {
      out += static_cast<char>(std::strtol(std::string(t.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += '\\';
      out += c;
    }
  }
  return out;
}

bool RunScript(SimState& state, std::string_view script, std::string* error) {
  size_t number = 0;
  size_t pos = 0;
  while (pos <= script.size()) {
    size_t end = script.find('\n', pos);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    std::string why;
    if (!RunLine(state, line, why)) {
      if (error) *error = "line " + std::to_string(number) + ": " + why + ": " + std::string(line);
      return false;
    }
    pos = end + 1;
  }
  return true;
}

}  // namespace qrbsim
