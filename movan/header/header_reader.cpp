// The native header reader: keys by prefix, the channel sections by the
// position of their values.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "movan/header/header_file.h"
#include "movan/logs/event_log.h"
#include "movan/logs/memory.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::AtoF;
using tqv::text::AtoI;

constexpr size_t kLineSize = 160;

std::string ReadWhole(std::FILE* f) {
  std::string text;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  return text;
}

// The next line of text from at, as a line buffer of kLineSize characters
// takes it: up to and with the line feed, at most kLineSize - 1 characters
// (a longer line gives several), ending at a NUL character.
bool NextLine(const std::string& text, size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  const char* begin = text.data() + at;
  const size_t most = std::min(kLineSize - 1, text.size() - at);
  const char* feed = static_cast<const char*>(std::memchr(begin, '\n', most));
  const size_t length = feed ? static_cast<size_t>(feed - begin) + 1 : most;
  const char* nul = static_cast<const char*>(std::memchr(begin, '\0', length));
  line.assign(begin, nul ? static_cast<size_t>(nul - begin) : length);
  at += length;
  return true;
}

// One number as the C library's "%hd" scans it: blanks skipped, a sign, the
// digits (past the range of a long it stays at the range's end), kept in a
// short; false, with nothing taken, when no digit follows.
bool ScanShort(const char*& at, short& out) {
  const char* p = at;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  constexpr unsigned long long kLongEnd = static_cast<unsigned long long>(LONG_MAX) + 1;
  unsigned long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    magnitude = magnitude > (kLongEnd - digit) / 10 ? kLongEnd + 1 : magnitude * 10 + digit;
  }
  long value;
  if (negative) {
    value = magnitude >= kLongEnd ? LONG_MIN : -static_cast<long>(magnitude);
  } else {
    value = magnitude > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(magnitude);
  }
  out = static_cast<short>(value);
  at = p;
  return true;
}

// "Time=" as "%hd-%hd-%hd,%hd:%hd:%hd.%hd" scans it: the numbers up to the
// first that is missing or not followed by its separator.
void ScanTime(const char* text, short (&d)[7]) {
  static constexpr char kAfter[] = "--,::.";
  for (int i = 0; i < 7; ++i) {
    if (!ScanShort(text, d[i])) return;
    if (i < 6 && *text++ != kAfter[i]) return;
  }
}

// The values of a record line by position: the text after each "=" up to
// the next ",". Position 0 is the number after "#".
std::vector<std::string> RecordValues(const std::string& line) {
  std::vector<std::string> values;
  values.reserve(20);
  values.push_back(std::to_string(AtoI(line.substr(1))));
  size_t pos = 0;
  while ((pos = line.find('=', pos)) != std::string::npos) {
    size_t end = line.find(',', pos + 1);
    values.push_back(line.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
    pos = end == std::string::npos ? line.size() : end;
  }
  return values;
}

// Fills fields in order until the record's values run out.
class Fields {
 public:
  explicit Fields(std::vector<std::string> v) : v_(std::move(v)) {}
  const std::string* Next() { return i_ < v_.size() ? &v_[i_++] : nullptr; }
  template <class T>
  bool Int(T& field) {
    const std::string* s = Next();
    if (!s) return false;
    field = static_cast<T>(AtoI(*s));
    return true;
  }
  bool Real(double& field) {
    const std::string* s = Next();
    if (!s) return false;
    field = AtoF(*s);
    return true;
  }
  template <size_t N>
  bool Text(char (&field)[N]) {
    const std::string* s = Next();
    if (!s) return false;
    MVHdr_SetText(field, s->c_str());
    return true;
  }

 private:
  std::vector<std::string> v_;
  size_t i_ = 0;
};

void ReadAnalogue(Fields& f, MVHdrAnalogue& a) {
  f.Int(a.number) && f.Text(a.id) && f.Int(a.inUse) && f.Real(a.prim) && f.Real(a.sec) && f.Int(a.type) &&
      f.Int(a.trigL) && f.Int(a.low) && f.Int(a.enabL) && f.Int(a.trigH) && f.Int(a.high) && f.Int(a.enabH) &&
      f.Int(a.val) && f.Real(a.res) && f.Real(a.prRms) && f.Real(a.poRms) && f.Real(a.prAng) && f.Real(a.poAng);
}

void ReadDigital(Fields& f, MVHdrDigital& d) {
  f.Int(d.number) && f.Text(d.id) && f.Int(d.setting) && f.Int(d.enabled) && f.Int(d.value) && f.Int(d.trig);
}

void ReadFrequency(Fields& f, MVHdrFrequency& q) {
  f.Int(q.number) && f.Text(q.id) && f.Int(q.inUse) && f.Int(q.stat) && f.Int(q.trigL) && f.Int(q.low) &&
      f.Int(q.enabL) && f.Int(q.high) && f.Int(q.enabH) && f.Real(q.val) && f.Int(q.trigH) && f.Real(q.res);
}

struct Lists {
  std::vector<MVHdrAnalogue> analogue;
  std::vector<MVHdrDigital> digital, external, mutual;
  std::vector<MVHdrFrequency> frequency;
};

template <class T>
bool Move(const std::vector<T>& from, T*& to, int& count, int tag) {
  to = nullptr;
  count = 0;
  if (from.empty()) return true;
  to = static_cast<T*>(MVMem_Alloc(sizeof(T) * from.size(), tag));
  if (!to) return false;
  std::memcpy(static_cast<void*>(to), from.data(), sizeof(T) * from.size());
  count = static_cast<int>(from.size());
  return true;
}

enum class Section { kNone, kAnalogue, kDigital, kExternal, kMutual, kFrequency, kOther };

Section SectionOf(const std::string& line) {
  auto is = [&](const char* name) { return line.compare(0, std::strlen(name), name) == 0; };
  if (is("+AnalogueChannels")) return Section::kAnalogue;
  if (is("+DigitalChannels")) return Section::kDigital;
  if (is("+ExternalStart")) return Section::kExternal;
  if (is("+MutualStart")) return Section::kMutual;
  if (is("+Frequency")) return Section::kFrequency;
  return Section::kOther;
}

// One key line; false when a numbered key has no value (the reading ends).
bool ReadKey(const std::string& line, MVHdrRecord& r) {
  auto value = [&](const char* key, std::string& out) {
    if (line.empty() || line[0] != key[0]) return false;
    size_t n = std::strlen(key);
    if (line.compare(0, n, key) != 0) return false;
    size_t eq = line.find('=');
    out = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    return true;
  };
  std::string v;
  struct Short {
    const char* key;
    short* field;
  };
  const Short shorts[] = {{"TestTrig=", &r.testTrig},   {"TransmAccuracy=", &r.transmAccuracy},
                          {"RecordingAccuracy=", &r.recordingAccuracy},
                          {"TimeSync=", &r.timeSync},   {"CT-Earth=", &r.ctEarth},
                          {"LFreq=", &r.lFreq},         {"StationNr=", &r.stationNr},
                          {"ObjectNr=", &r.objectNr},   {"UnitNr=", &r.unitNr}};
  struct Long {
    const char* key;
    long* field;
  };
  const Long longs[] = {{"ttot=", &r.ttot},   {"tpre=", &r.tpre},   {"tpreset=", &r.tpreset},
                        {"tp1=", &r.tp1},     {"tp2=", &r.tp2},     {"tlim=", &r.tlim},
                        {"pf2s1=", &r.pf2s1}, {"pf2r1=", &r.pf2r1}, {"pf2s2=", &r.pf2s2},
                        {"pf2r2=", &r.pf2r2}, {"pf2s3=", &r.pf2s3}, {"SampleRate=", &r.sampleRate}};
  if (value("Time=", v)) {
    short d[7] = {};
    ScanTime(v.c_str(), d);
    r.date[0] = d[0];
    r.date[1] = d[1];
    r.date[2] = d[2];
    r.hour = d[3];
    r.minute = d[4];
    r.second = d[5];
    r.millisecond = d[6];
    return true;
  }
  if (value("Trig=", v)) return MVHdr_SetText(r.trig, v.c_str()), true;
  if (value("Recording=", v)) {
    if (v.empty()) return false;
    r.recording = AtoI(v);
    return true;
  }
  for (const Short& s : shorts) {
    if (!value(s.key, v)) continue;
    if (v.empty()) return false;
    *s.field = static_cast<short>(AtoI(v));
    return true;
  }
  for (const Long& l : longs) {
    if (!value(l.key, v)) continue;
    if (v.empty()) return false;
    *l.field = AtoI(v);
    return true;
  }
  if (value("SrcType=", v)) return MVHdr_SetText(r.srcType, v.c_str()), true;
  if (value("SrcVer=", v)) {
    if (v.empty()) return false;
    r.srcVer = AtoF(v);
    return true;
  }
  if (value("StationId=", v)) return MVHdr_SetText(r.stationId, v.c_str()), true;
  if (value("ObjectId=", v)) return MVHdr_SetText(r.objectId, v.c_str()), true;
  if (value("UnitId=", v)) return MVHdr_SetText(r.unitId, v.c_str()), true;
  if (value("FaultLocDist", v)) {
    char field[11];
    MVHdr_SetText(field, v.c_str());
    MVHdr_SetText(r.faultLocDist, field);
    return true;
  }
  if (value("FaultLocLoop", v)) {
    char field[4];
    MVHdr_SetText(field, v.c_str());
    MVHdr_SetText(r.faultLocLoop, field);
    return true;
  }
  return true;
}

}  // namespace

MVHdrRecord* MVHdr_ReadHeaderFile(const std::string& path) {
  MVHdrRecord* r = MVHdr_NewHeader(0, 0, 0, 0, 0);
  if (!r) {
    MVLog_EventText(" 1 Not enough memory to read all ZENTRIX disturbance header data");
    return nullptr;
  }
  std::FILE* f = tqv::fs::OpenFile(path, "r");
  if (!f) {
    MVHdr_FreeHeader(r);
    return nullptr;
  }
  const std::string text = ReadWhole(f);
  std::fclose(f);
  Lists lists;
  Section section = Section::kNone;
  bool endedEarly = false;
  size_t at = 0;
  std::string line;
  while (NextLine(text, at, line)) {
    size_t cut = line.find_first_of("!\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (section != Section::kNone) {
      if (!line.empty() && line[0] == '-') {
        section = Section::kNone;
      } else if (!line.empty() && line[0] == '#' && section != Section::kOther) {
        Fields fields(RecordValues(line));
        switch (section) {
          case Section::kAnalogue: ReadAnalogue(fields, lists.analogue.emplace_back()); break;
          case Section::kDigital: ReadDigital(fields, lists.digital.emplace_back()); break;
          case Section::kExternal: ReadDigital(fields, lists.external.emplace_back()); break;
          case Section::kMutual: ReadDigital(fields, lists.mutual.emplace_back()); break;
          case Section::kFrequency: ReadFrequency(fields, lists.frequency.emplace_back()); break;
          default: break;
        }
      }
      continue;
    }
    if (!line.empty() && line[0] == '+') {
      section = SectionOf(line);
      continue;
    }
    if (!ReadKey(line, *r)) {
      endedEarly = true;
      break;
    }
  }
  bool ok = Move(lists.analogue, r->analogue, r->analogueCount, kMVHdrTagAnalogue) &&
            Move(lists.digital, r->digital, r->digitalCount, kMVHdrTagDigital) &&
            Move(lists.external, r->external, r->externalCount, kMVHdrTagExternal) &&
            Move(lists.mutual, r->mutual, r->mutualCount, kMVHdrTagMutual) &&
            Move(lists.frequency, r->frequency, r->frequencyCount, kMVHdrTagFrequency);
  if (!ok) MVLog_EventText(" 1 Not enough memory to read all ZENTRIX disturbance header data");
  // The earlier build reads a header with an empty channel section too.
  const bool sectionMissing = r->analogueCount == 0 || r->digitalCount == 0;
  if (!ok || (!endedEarly && sectionMissing && !MVInit_IsEarlierBuild())) {
    MVHdr_FreeHeader(r);
    return nullptr;
  }
  return r;
}
