#include "tools/qrbsim/dolv_model.h"

#include <cstdio>
#include <cstdlib>

#include "tools/qrbsim/sim_script.h"
#include "tools/qrbsim/simulator.h"

namespace qrbsim {
namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

SimReply Data(int address, const std::string& data) { return SimReply{"<" + std::to_string(address) + "D:" + data + ":"}; }

}  // namespace

DolvRecorder* DolvBank::Find(int address) {
  auto it = recorders_.find(address);
  return it == recorders_.end() ? nullptr : &it->second;
}

std::string DolvBank::DataLine(int line, bool badChecksum) {
  unsigned char bytes[25];
  bytes[0] = 0x19;
  bytes[1] = static_cast<unsigned char>(line >> 8);
  bytes[2] = static_cast<unsigned char>(line);
  for (int c = 0; c < 10; ++c) {
    const unsigned v = (static_cast<unsigned>(line) * 37u + static_cast<unsigned>(c) * 1000u) & 0xFFFFu;
    bytes[3 + 2 * c] = static_cast<unsigned char>(v >> 8);
    bytes[4 + 2 * c] = static_cast<unsigned char>(v);
  }
  bytes[23] = static_cast<unsigned char>(line);
  bytes[24] = 0x01;
  unsigned sum = 0;
  std::string text = "S1";
  char hex[4];
  for (unsigned char b : bytes) {
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  unsigned check = ~sum & 0xFFu;
  if (badChecksum) check ^= 0x5Au;
  std::snprintf(hex, sizeof hex, "%02X", check);
  return text + hex;
}

std::optional<std::optional<SimReply>> DolvBank::Answer(Slave& slave, const SimRequest& r) {
  DolvRecorder* d = Find(slave.address);
  if (!d || r.verb != 'R' || r.shortForm) return std::nullopt;
  if (r.channel == 1 && r.category == 'M' && r.first == 29) return std::optional<SimReply>(Data(slave.address, std::to_string(d->recordings.size())));
  if (r.channel == 1 && r.category == 'S' && r.first == 64) return std::optional<SimReply>(Data(slave.address, d->interval));
  if (r.category != 'M' || (r.channel != 2 && r.channel != 3)) return std::nullopt;
  auto it = d->recordings.find(r.first);
  if (it == d->recordings.end()) return std::optional<SimReply>(SimReply{"<" + std::to_string(slave.address) + "N:1:"});
  const DolvRecording& rec = it->second;
  if (r.channel == 2) return std::optional<SimReply>(Data(slave.address, rec.stamp + "/" + rec.first + "/" + rec.second));
  // The dump starts.
  active_ = slave.address;
  d->dumping = r.first;
  d->sequence.clear();
  d->at = 0;
  d->silent = false;
  d->runaway = 0;
  for (int line = 1; line <= rec.lines; ++line) {
    if (d->gap.count(line)) continue;
    d->sequence.push_back({line, d->badChecksum.count(line) > 0});
    if (d->repeat.count(line)) d->sequence.push_back({line, false});
  }
  d->sequence.push_back({0, false});
  std::optional<std::string> first = Current();
  return std::optional<SimReply>(SimReply{first.value_or(std::string()), true});
}

std::optional<std::string> DolvBank::Current() {
  DolvRecorder* d = Find(active_);
  if (!d || !d->dumping || d->silent) return std::nullopt;
  if (d->runaway) return DataLine(d->runawayLine) + "\r\n";
  if (d->at >= d->sequence.size()) return std::nullopt;
  auto [line, bad] = d->sequence[d->at];
  return (line == 0 ? std::string("S9030000FC") : DataLine(line, bad)) + "\r\n";
}

std::optional<std::string> DolvBank::Control(char answer) {
  DolvRecorder* d = Find(active_);
  if (!d || !d->dumping || d->silent) return std::nullopt;
  if (answer == kNak) {
    if (d->at < d->sequence.size()) d->sequence[d->at].second = false;  // sent right the second time
    return Current();
  }
  if (answer != kAck) return std::nullopt;
  const int line = d->runaway ? d->runawayLine : d->at < d->sequence.size() ? d->sequence[d->at].first : 0;
  if (line == d->silentAfter) d->silent = true;
  if (d->runaway || (line != 0 && (line == d->endlessAfter || line == d->stuckAfter))) {
    ++d->runaway;
    if (line == d->stuckAfter) d->runawayLine = line;
    else d->runawayLine = d->runaway % 2 ? 1 : 65535;
    return Current();
  }
  if (++d->at >= d->sequence.size()) {
    DolvRecording& rec = d->recordings[d->dumping];
    if (!rec.changeTo.empty()) rec.stamp = rec.changeTo;
    d->dumping = 0;
    return std::nullopt;
  }
  return Current();
}

DolvBank& Dolvs(SimState& state) { return BankOf(state, state.dolv); }

bool RunDolvLine(SimState& s, std::string_view text, std::string& why) {
  auto w = ScriptWords(text);
  if (w.empty() || w[0] != "dolv") return false;
  long address = 0;
  if (w.size() < 4 || !ScriptNumber(w[1], address)) return why = "dolv ADDR ...", true;
  DolvBank& bank = Dolvs(s);
  const std::string& what = w[2];
  if (what == "interval") {
    s.model.AddSlave(static_cast<int>(address));
    bank.Add(static_cast<int>(address)) = DolvRecorder();
    bank.Find(static_cast<int>(address))->interval = w[3];
    return true;
  }
  DolvRecorder* d = bank.Find(static_cast<int>(address));
  if (!d) return why = "no dolv recorder " + w[1], true;
  long n = 0, lines = 0;
  if (what == "recording") {
    if (w.size() < 6 || !ScriptNumber(w[3], n) || !ScriptNumber(w[5], lines)) return why = "recording N STAMP LINES [FFFF GGGG]", true;
    DolvRecording& rec = d->recordings[static_cast<int>(n)];
    rec.stamp = w[4];
    rec.lines = static_cast<int>(lines);
    if (w.size() >= 8) {
      rec.first = w[6];
      rec.second = w[7];
    }
    return true;
  }
  if (what == "fault" && w.size() >= 5) {
    if (w[3] == "change") {
      if (w.size() < 6 || !ScriptNumber(w[4], n) || !d->recordings.count(static_cast<int>(n))) return why = "change N STAMP", true;
      d->recordings[static_cast<int>(n)].changeTo = w[5];
      return true;
    }
    if (!ScriptNumber(w[4], lines)) return why = "fault KIND LINE", true;
    const int line = static_cast<int>(lines);
    if (w[3] == "badchecksum") d->badChecksum.insert(line);
    else if (w[3] == "gap") d->gap.insert(line);
    else if (w[3] == "repeat") d->repeat.insert(line);
    else if (w[3] == "silent") d->silentAfter = line;
    else if (w[3] == "endless") d->endlessAfter = line;
    else if (w[3] == "stuck") d->stuckAfter = line;
    else return why = "fault badchecksum|gap|repeat|silent|endless|stuck|change", true;
    return true;
  }
  why = "dolv ADDR interval|recording|fault ...";
  return true;
}

}  // namespace qrbsim
