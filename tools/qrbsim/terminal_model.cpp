#include "tools/qrbsim/terminal_model.h"

#include <cstdio>
#include <cstdlib>

#include "tools/qrbsim/simulator.h"

namespace qrbsim {
namespace {

SimReply Reply(const Slave& s, char type, const std::string& data) {
  return {"<" + std::to_string(s.address) + type + ":" + data + ":"};
}
SimReply Ack(const Slave& s) { return {"<" + std::to_string(s.address) + "A:"}; }
SimReply Refuse(const Slave& s) { return Reply(s, 'N', "2"); }

// The entry fields of the selected recording (or the end entry).
struct EntryFields {
  std::string number, date, time, sequence, trig, testTrig;
};

EntryFields Fields(const SimTerminal& t) {
  if (t.selected < 0 || t.selected >= static_cast<long>(t.recordings.size()))
    return {"-1", "00-00-00", "00.00.00.000", "0", "", "0"};
  const SimRecording& r = t.recordings[static_cast<size_t>(t.selected)];
  return {std::to_string(r.number), r.date, r.time, std::to_string(r.sequence), r.trig, r.testTrig};
}

const SimRecording* Selected(const SimTerminal& t) {
  if (t.selected < 0 || t.selected >= static_cast<long>(t.recordings.size())) return nullptr;
  return &t.recordings[static_cast<size_t>(t.selected)];
}

}  // namespace

SimTerminal* TerminalBank::Find(int address) {
  auto it = terminals_.find(address);
  return it == terminals_.end() ? nullptr : &it->second;
}

SimRecording* TerminalBank::FindRecording(int address, int number) {
  SimTerminal* t = Find(address);
  if (!t) return nullptr;
  for (SimRecording& r : t->recordings) {
    if (r.number == number) return &r;
  }
  return nullptr;
}

std::string TerminalBank::Encode(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() / 2 * 3 + 2);
  size_t i = 0;
  for (; i + 2 <= bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<char>(0x40 | (b0 >> 2));
    out += static_cast<char>(0x40 | ((b0 & 3) << 4) | (b1 >> 6));
    out += static_cast<char>(0x40 | (b1 & 0x3F));
  }
  if (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out += static_cast<char>(0x40 | (b >> 2));
    out += static_cast<char>(0x40 | ((b & 3) << 4));
  }
  return out;
}

std::optional<std::optional<SimReply>> TerminalBank::Answer(Slave& slave, const SimRequest& r) {
  SimTerminal* t = Find(slave.address);
  if (!t || r.shortForm) return std::nullopt;
  std::optional<SimReply> reply = r.verb == 'R' ? Read(slave, *t, r) : Write(slave, *t, r);
  if (!reply) return std::nullopt;
  return reply;
}

std::optional<SimReply> TerminalBank::Read(Slave& s, SimTerminal& t, const SimRequest& r) {
  const std::string& code = r.code;
  if (code == "0F") return Reply(s, 'D', SlaveModel::Escape(t.type));
  if (code == "3V11") return Reply(s, 'D', SlaveModel::Escape(t.recorder));
  const EntryFields e = Fields(t);
  if (t.state == 0 && code == "0M28") {
    return Reply(s, 'D', SlaveModel::Escape(e.number + "," + e.date + " " + e.time + "," + e.sequence + "," + e.trig +
                                            "," + e.testTrig));
  }
  if (t.state >= 1) {
    const bool terminal = t.state <= 3;
    const std::pair<const char*, const std::string*> entry[] = {
        {terminal ? "61O1" : "7I505", &e.number},   {terminal ? "61O2" : "7I506", &e.date},
        {terminal ? "61O4" : "7I508", &e.time},     {terminal ? "61O3" : "7I507", &e.sequence},
        {terminal ? "61O8" : "7I513", &e.trig},     {terminal ? "61O10" : "7I515", &e.testTrig}};
    for (const auto& [name, value] : entry) {
      if (code == name) return Reply(s, 'D', SlaveModel::Escape(*value));
    }
  }
  const SimRecording* rec = Selected(t);
  if (t.state == 5) {
    const bool kind5 = t.recorder.find("KALMIT 5A") != std::string::npos;
    const char* own[3] = {kind5 ? "0M30" : "0M33", kind5 ? "0M31" : "0M34", kind5 ? "0M32" : "0M35"};
    const char* other[3] = {kind5 ? "0M33" : "0M30", kind5 ? "0M34" : "0M31", kind5 ? "0M35" : "0M32"};
    for (const char* c : other) {
      if (code == c) return Refuse(s);
    }
    if (code == own[0]) {
      if (!rec) return Refuse(s);
      return Reply(s, 'D', std::to_string(static_cast<long>(rec->zipped.size()) + t.sizeDelta));
    }
    if (code == own[1]) {
      long index = static_cast<long>(t.nextPacket++);
      bool wrong = index == t.skipPacket;
      if (wrong) t.skipPacket = -1;
      t.lastPacket = index;
      return Packet(s, t, index, wrong);
    }
    if (code == own[2]) return Packet(s, t, t.lastPacket, false);
  } else if (code == "0M31") {
    if (!rec) return Refuse(s);
    size_t at = t.nextBlock++ * t.blockBytes;
    std::string bytes = at < rec->file.size() ? rec->file.substr(at, t.blockBytes) : std::string();
    return Reply(s, 'D', Encode(bytes));
  }
  if (rec && code == "1V117" && !rec->points.count(code)) return Reply(s, 'D', rec->events.empty() ? "0" : "1");
  if (rec && r.channel == 62 && r.category == 'M' && !rec->points.count(code)) {
    size_t i = static_cast<size_t>(r.first);
    return Reply(s, 'D', i >= 1 && i <= rec->events.size() ? SlaveModel::Escape(rec->events[i - 1]) : "");
  }
  if (rec) {
    auto it = rec->points.find(code);
    if (it != rec->points.end()) return Reply(s, 'D', SlaveModel::Escape(it->second));
  }
  if (t.defaults && r.first == r.last && !s.points.count(SlaveModel::PointCode(r.channel, r.category, r.first)))
    return Reply(s, 'D', DefaultValue(code));
  return std::nullopt;
}

std::string TerminalBank::DefaultValue(const std::string& code) {
  unsigned h = 2166136261u;
  for (char c : code) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return std::to_string(h % 997);
}

std::optional<SimReply> TerminalBank::Packet(Slave& s, SimTerminal& t, long index, bool wrongNumber) {
  const SimRecording* rec = Selected(t);
  if (!rec || index < 0) return Reply(s, 'D', "");
  size_t at = static_cast<size_t>(index) * t.packetBytes;
  if (at >= rec->zipped.size()) return Reply(s, 'D', "");
  int number = static_cast<int>((t.firstPacket + index + (wrongNumber ? 1 : 0)) % 100);
  char head[8];
  std::snprintf(head, sizeof head, "%02d", number);
  return Reply(s, 'D', head + Encode(rec->zipped.substr(at, t.packetBytes)));
}

std::optional<SimReply> TerminalBank::Write(Slave& s, SimTerminal& t, const SimRequest& r) {
  const std::string& code = r.code;
  const long value = r.values.empty() ? 0 : std::strtol(r.values[0].c_str(), nullptr, 10);
  if (code == "0V20") {
    t.selected = 0;
    return Ack(s);
  }
  if (code == "0V18") {
    if (t.repeatEntry > 0) {
      --t.repeatEntry;
    } else {
      ++t.selected;
    }
    return Ack(s);
  }
  if (code == "0M29") {
    t.selected = -1;
    for (size_t i = 0; i < t.recordings.size(); ++i) {
      if (t.recordings[i].number == value) t.selected = static_cast<long>(i);
    }
    t.nextBlock = 0;
    t.nextPacket = 0;
    t.lastPacket = -1;
    return Ack(s);
  }
  if (code == "0M30" && t.state != 5) {
    t.nextBlock = value < 0 ? 0 : static_cast<size_t>(value);
    return Ack(s);
  }
  return std::nullopt;
}

TerminalBank& Terminals(SimState& state) { return BankOf(state, state.terminals); }

}  // namespace qrbsim
