#include "tools/qrbsim/terminal_script.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/qrbsim/sim_script.h"
#include "tools/qrbsim/simulator.h"
#include "tools/qrbsim/terminal_model.h"

namespace qrbsim {
namespace {

// "PATH" or "random SIZE SEED" from word `at` on.
bool Bytes(const std::vector<std::string>& w, size_t at, std::string_view line, std::string& out, std::string& why) {
  if (w.size() > at + 2 && w[at] == "random") {
    long size = 0, seed = 0;
    if (!ScriptNumber(w[at + 1], size) || !ScriptNumber(w[at + 2], seed) || size < 0) return why = "random SIZE SEED", false;
    out = RandomBytes(static_cast<size_t>(size), static_cast<unsigned>(seed));
    return true;
  }
  std::string path = ScriptRest(line, at);
  std::ifstream in(path, std::ios::binary);
  if (!in) return why = "cannot read " + path, false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool TerminalCommand(SimState& s, const std::vector<std::string>& w, std::string_view line, std::string& why) {
  long address = 0;
  if (w.size() < 3 || !ScriptNumber(w[1], address)) return why = "terminal ADDR ...", false;
  TerminalBank& bank = Terminals(s);
  const std::string& what = w[2];
  if (what == "state") {
    long state = 0;
    if (w.size() < 4 || !ScriptNumber(w[3], state) || state < 0 || state > 5) return why = "state 0 to 5", false;
    s.model.AddSlave(static_cast<int>(address));
    SimTerminal& t = bank.Add(static_cast<int>(address));
    t = SimTerminal();  // a terminal there before is replaced whole
    t.state = static_cast<int>(state);
    if (w.size() >= 5 && w[4] == "type") t.type = UnescapeScriptText(ScriptRest(line, 5));
    return true;
  }
  SimTerminal* t = bank.Find(static_cast<int>(address));
  if (!t) return why = "no terminal " + w[1], false;
  if (what == "defaults") {
    t->defaults = w.size() < 4 || w[3] != "off";
    return true;
  }
  if (what == "recorder") {
    t->recorder = UnescapeScriptText(ScriptRest(line, 3));
    return true;
  }
  long n = 0;
  if (what == "block") {
    if (w.size() < 4 || !ScriptNumber(w[3], n) || n <= 0) return why = "block BYTES", false;
    t->blockBytes = static_cast<size_t>(n);
    return true;
  }
  if (what == "packet") {
    if (w.size() < 4 || !ScriptNumber(w[3], n) || n <= 0) return why = "packet BYTES [first N]", false;
    t->packetBytes = static_cast<size_t>(n);
    long first = 0;
    if (w.size() >= 6 && w[4] == "first" && ScriptNumber(w[5], first)) t->firstPacket = static_cast<int>(first % 100);
    return true;
  }
  if (what == "fault" && w.size() >= 4) {
    if (w[3] == "repeatentry") {
      n = 1;
      if (w.size() >= 5 && !ScriptNumber(w[4], n)) return why = "repeatentry [N]", false;
      t->repeatEntry = static_cast<int>(n);
      return true;
    }
    if (w[3] == "skippacket" && w.size() >= 5 && ScriptNumber(w[4], n)) return t->skipPacket = n, true;
    if (w[3] == "sizedelta" && w.size() >= 5 && ScriptNumber(w[4], n)) return t->sizeDelta = n, true;
  }
  return why = "unknown terminal setting " + what, false;
}

bool RecordingCommand(SimState& s, const std::vector<std::string>& w, std::string_view line, std::string& why) {
  long address = 0, number = 0;
  if (w.size() < 3 || !ScriptNumber(w[1], address) || !ScriptNumber(w[2], number)) return why = w[0] + " ADDR NUMBER ...", false;
  TerminalBank& bank = Terminals(s);
  SimTerminal* t = bank.Find(static_cast<int>(address));
  if (!t) return why = "no terminal " + w[1], false;
  if (w[0] == "recording") {
    SimRecording r;
    r.number = static_cast<int>(number);
    for (size_t i = 3; i + 1 < w.size(); i += 2) {
      const std::string& key = w[i];
      if (key == "trig") {
        r.trig = UnescapeScriptText(ScriptRest(line, i + 1));
        break;
      }
      if (key == "date") r.date = w[i + 1];
      else if (key == "time") r.time = w[i + 1];
      else if (key == "seq") r.sequence = std::atoi(w[i + 1].c_str());
      else if (key == "testtrig") r.testTrig = w[i + 1];
      else return why = "unknown recording field " + key, false;
    }
    t->recordings.push_back(r);
    return true;
  }
  SimRecording* r = bank.FindRecording(static_cast<int>(address), static_cast<int>(number));
  if (!r) return why = "no recording " + w[2], false;
  if (w[0] == "recpoint") {
    if (w.size() < 4) return why = "recpoint ADDR NUMBER CODE [VALUE]", false;
    r->points[w[3]] = UnescapeScriptText(ScriptRest(line, 4));
    return true;
  }
  if (w[0] == "recevent") {
    r->events.push_back(UnescapeScriptText(ScriptRest(line, 3)));
    return true;
  }
  if (w.size() < 4) return why = w[0] + " ADDR NUMBER PATH | random SIZE SEED", false;
  return Bytes(w, 3, line, w[0] == "recfile" ? r->file : r->zipped, why);
}

}  // namespace

std::string RandomBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 12345u;
  for (char& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

bool RunTerminalLine(SimState& state, std::string_view line, std::string& why) {
  auto w = ScriptWords(line);
  if (w.empty()) return false;
  if (w[0] == "terminal") return TerminalCommand(state, w, line, why), true;
  if (w[0] == "recording" || w[0] == "recpoint" || w[0] == "recevent" || w[0] == "recfile" || w[0] == "reczip")
    return RecordingCommand(state, w, line, why), true;
  return false;
}

}  // namespace qrbsim
