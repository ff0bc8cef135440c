/*
 * Reads the native header text into a ZXnatHeader and derives the recording's time layout from it.
 * ZXnatParseHeader cuts the text into buffer-sized pieces and applies key=value entries through
 * HeaderEntry. Whenever a '+' key opens a section, it hands the same pieces to ReadSection, which
 * consumes lines up to a '-' line and turns '#' lines into analogue, digital, start-input,
 * frequency or event records. Entries are applied in file order, so a later key overwrites an
 * earlier one, and KALMIT must come before the analogue records it rates. ZXnatComputeLayout then
 * turns TTOT, TPRE, the PF2 boundaries and the two rates into at most six alternating full- and
 * reduced-rate segments with their sample counts.
 */
#include "zentrix/records/native_header.h"

#include <climits>
#include <cmath>
#include <string>

#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_time.h"

namespace {

using tqv::text::AtoF;
using tqv::text::AtoI;

// Splits a text into the pieces a fixed line buffer of `room` bytes reads:
// at most room - 1 characters, the line feed counted; the piece is given
// without its line end.
class Pieces {
 public:
  // The view is not owned, so the text must outlive the Pieces.
  explicit Pieces(std::string_view text) : text_(text) {}
  // Returns the next piece and advances, or false once the text is used up. A line longer than the
  // room is cut: with room 100, a 150-character line gives a 99-character piece, then the
  // remaining 51 characters as a piece of their own, which callers read as a new line.
  bool Next(size_t room, std::string_view& piece) {
    if (pos_ >= text_.size()) return false;
    size_t max = room - 1;
    size_t end = pos_;
    // Stops after the line feed or after room - 1 characters, whichever comes first; the line feed
    // counts toward the limit.
    while (end < text_.size() && end - pos_ < max) {
      if (text_[end++] == '\n') break;
    }
    piece = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    // Both line ends are stripped, so LF and CR LF files give the same pieces.
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// First run of characters containing none of the delimiters.
std::string_view FirstToken(std::string_view s, std::string_view delims, size_t& after) {
  // Leading delimiters are skipped. `after` is set to the index of the delimiter that ends the
  // token (or to the end), so callers add it to their position to continue. When only delimiters
  // remain, the token is empty and `after` is the whole length.
  size_t b = s.find_first_not_of(delims);
  if (b == std::string_view::npos) {
    after = s.size();
    return {};
  }
  size_t e = s.find_first_of(delims, b);
  if (e == std::string_view::npos) e = s.size();
  after = e;
  return s.substr(b, e - b);
}

struct Entry {
  std::string key;
  std::string value;
};

// The entry is cut to 49 characters first and its key is upper-cased (ASCII only): "tpre=100"
// gives key "TPRE" and value "100". Without '=', the whole entry is the key and the value is
// empty.
Entry SplitEntry(std::string_view entry) {
  if (entry.size() > 49) entry = entry.substr(0, 49);
  Entry e;
  size_t eq = entry.find('=');
  e.key = std::string(entry.substr(0, eq));
  if (e.key.size() > 49) e.key.resize(49);
  for (char& c : e.key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (eq != std::string_view::npos) e.value = std::string(entry.substr(eq + 1));
  return e;
}

std::string Cut(const std::string& s, size_t n) { return ZXstrCutText(s, n); }
// The number is narrowed to 16 bits, so 70000 wraps to 4464.
int I16(const std::string& v) { return static_cast<std::int16_t>(AtoI(v)); }

// Record fields of a section line: split at ',', '!' and the line end.
std::vector<Entry> RecordFields(std::string_view line) {
  std::vector<Entry> out;
  size_t pos = 0;
  bool first = true;
  while (pos < line.size()) {
    size_t after = 0;
    std::string_view tok = FirstToken(line.substr(pos), ",!", after);
    // An empty token means only delimiters remain, which ends the record.
    if (tok.empty()) break;
    pos += after;
    if (first) {
      first = false;  // "#n": the number is not used
      continue;
    }
    out.push_back(SplitEntry(tok));
  }
  return out;
}

// From KALMIT 3 on, SEC is the rated value itself. Below that, SEC acts as a code, and the later
// range tests override the earlier ones. A TYPE 1 channel gets 5 for SEC strictly between 0 and 2,
// otherwise 1. Other types get 0.1 for SEC 0, 0.11 for 1, 0.115 for 2 and 0.12 for 3; values
// outside all ranges keep 0.1.
double SecondaryRated(int type, double sec, int kalmit) {
  if (kalmit >= 3) return sec;
  double v;
  if (type == 1) {
    v = 1.0;
    if (sec > -1 && sec < 1) v = 1.0;
    if (sec > 0 && sec < 2) v = 5.0;
  } else {
    v = 0.1;
    if (sec > -1 && sec < 1) v = 0.1;
    if (sec > 0 && sec < 2) v = 0.11;
    if (sec > 1 && sec < 3) v = 0.115;
    if (sec > 2 && sec < 4) v = 0.12;
  }
  return v;
}

// Fields may come in any order and unknown keys are skipped. h.kalmit is read at this point, so
// only a KALMIT entry placed before the section affects secRated.
void AnalogueRecord(std::string_view line, ZXnatHeader& h) {
  ZXnatAnaDef d;
  for (const Entry& f : RecordFields(line)) {
    const std::string& k = f.key;
    const std::string& v = f.value;
    if (k == "ID") d.id = Cut(v, 16);
    else if (k == "TYPE") { d.type = AtoI(v); d.hasType = 1; }
    else if (k == "INUSE") d.inUse = AtoI(v);
    else if (k == "PRIM") d.prim = AtoF(v);
    else if (k == "SEC") d.sec = AtoF(v);
    else if (k == "RES") d.res = AtoF(v);
    else if (k == "VAL") d.val = AtoF(v);
    else if (k == "LOW") d.low = AtoI(v);
    else if (k == "HIGH") d.high = AtoI(v);
    else if (k == "ENABL") d.enabL = AtoI(v);
    else if (k == "ENABH") d.enabH = AtoI(v);
    else if (k == "TRIGL") d.trigL = AtoI(v);
    else if (k == "TRIGH") d.trigH = AtoI(v);
    else if (k == "PRRMS") d.prRms = AtoF(v);
    else if (k == "PORMS") d.poRms = AtoF(v);
    else if (k == "PRANG") { d.prAng = AtoF(v); h.anglesPresent = 1; }
    else if (k == "POANG") d.poAng = AtoF(v);
  }
  // The unit is set only when TYPE was given: "A" for 1 and "kV" for any other value. Without TYPE
  // the channel is type 0 with no unit.
  if (d.hasType) d.unit = d.type == 1 ? "A" : "kV";
  else d.type = 0;
  d.secRated = SecondaryRated(d.type, d.sec, h.kalmit);
  h.analogue.push_back(std::move(d));
}

// Shared by the digital, mutual-start and external-start sections, each appending to its own list
// in file order; for digital records that list position is what later groups them by 16.
void InputRecord(std::string_view line, std::vector<ZXnatInputDef>& list) {
  ZXnatInputDef d;
  for (const Entry& f : RecordFields(line)) {
    if (f.key == "ID") d.id = Cut(f.value, 16);
    else if (f.key == "SETTING") d.setting = AtoI(f.value);
    else if (f.key == "ENABLED") d.enabled = AtoI(f.value);
    else if (f.key == "VALUE") d.value = AtoI(f.value);
    else if (f.key == "TRIG") d.trig = AtoI(f.value);
    else if (f.key == "INUSE") d.inUse = AtoI(f.value);
  }
  list.push_back(std::move(d));
}

// STAT and VAL are narrowed to 16 bits; the other integer keys are kept as read.
void FrequencyRecord(std::string_view line, ZXnatHeader& h) {
  ZXnatFreqDef d;
  for (const Entry& f : RecordFields(line)) {
    const std::string& k = f.key;
    const std::string& v = f.value;
    if (k == "ID") d.id = Cut(v, 16);
    else if (k == "INUSE") d.inUse = AtoI(v);
    else if (k == "STAT") d.stat = I16(v);
    else if (k == "VAL") d.val = I16(v);
    else if (k == "LOW") d.low = AtoI(v);
    else if (k == "HIGH") d.high = AtoI(v);
    else if (k == "ENABL") d.enabL = AtoI(v);
    else if (k == "ENABH") d.enabH = AtoI(v);
    else if (k == "TRIGL") d.trigL = AtoI(v);
    else if (k == "TRIGH") d.trigH = AtoI(v);
    else if (k == "RES") d.res = AtoF(v);
  }
  h.frequency.push_back(std::move(d));
}

enum class Section { None, Analogue, Digital, Frequency, Mutual, External, Event };

// Section keys are matched after upper-casing, so the file may write them in any case; any other
// key is a plain header entry.
Section SectionOf(const std::string& key) {
  if (key == "+ANALOGUECHANNELS") return Section::Analogue;
  if (key == "+DIGITALCHANNELS") return Section::Digital;
  if (key == "+FREQUENCY") return Section::Frequency;
  if (key == "+MUTUALSTART") return Section::Mutual;
  if (key == "+EXTERNALSTART") return Section::External;
  if (key == "+EVENT") return Section::Event;
  return Section::None;
}

// Lines are read with room 40, so an event line keeps at most 39 characters. Every line up to the
// end marker counts a position, not only '#' lines, so an event's index follows its line in the
// section. Positions from 450 on are not stored.
void ReadEvents(Pieces& pieces, ZXnatHeader& h) {
  std::string_view line;
  size_t position = 0;
  while (pieces.Next(40, line)) {
    if (!line.empty() && line[0] == '-') return;
    if (!line.empty() && line[0] == '#') {
      // The text lies between the first ',' and a '!': "#1,Breaker open!note" gives "Breaker
      // open". A line with no ',' has no text.
      size_t comma = line.find(',');
      std::string_view text;
      if (comma != std::string_view::npos) {
        text = line.substr(comma + 1);
        size_t bang = text.find('!');
        if (bang != std::string_view::npos) text = text.substr(0, bang);
      }
      // An event line without text ends the section.
      if (text.empty()) return;
      if (position < static_cast<size_t>(ZX_NAT_MAX_EVENTS)) {
        // Growing by resize leaves empty strings at positions whose lines held no event.
        if (h.events.size() < position + 1) h.events.resize(position + 1);
        h.events[position] = std::string(text.substr(0, ZX_NAT_EVENT_SIZE - 1));
      }
    }
    ++position;
  }
}

// Reads one section up to its '-' line or the end of the text. Only lines starting with '#' make
// records; blank and other lines are skipped. Room 200 keeps a record line of up to 199 characters
// whole.
void ReadSection(Section s, Pieces& pieces, ZXnatHeader& h) {
  if (s == Section::Event) {
    ReadEvents(pieces, h);
    return;
  }
  // Cleared at each analogue section, so anglesPresent reports PRANG only for the last analogue
  // section read.
  if (s == Section::Analogue) h.anglesPresent = 0;
  std::string_view line;
  while (pieces.Next(200, line)) {
    if (!line.empty() && line[0] == '-') return;
    if (line.empty() || line[0] != '#') continue;
    switch (s) {
      case Section::Analogue: AnalogueRecord(line, h); break;
      case Section::Digital: InputRecord(line, h.digital); break;
      case Section::Mutual: InputRecord(line, h.mutualStart); break;
      case Section::External: InputRecord(line, h.externalStart); break;
      case Section::Frequency: FrequencyRecord(line, h); break;
      default: break;
    }
  }
}

void HeaderEntry(const Entry& e, ZXnatHeader& h) {
  const std::string& k = e.key;
  const std::string& v = e.value;
  if (k == "SRCTYPE") {
    h.srcType = v;
    // The substring test clears threePhase, but a THREEPHASE entry later in the file sets it
    // again.
    if (v.find("VKA717") != std::string::npos) h.threePhase = 0;
  } else if (k == "SRCVER") h.srcVer = I16(v);
  else if (k == "STATIONID") h.stationId = v;
  else if (k == "STATIONNR") h.stationNr = AtoI(v);
  else if (k == "OBJECTID") h.objectId = Cut(v, 40);
  else if (k == "OBJECTNR") h.objectNr = AtoI(v);
  else if (k == "UNITID") h.unitId = Cut(v, 40);
  else if (k == "UNITNR") h.unitNr = AtoI(v);
  else if (k == "TESTTRIG") h.testTrig = I16(v);
  else if (k == "LFREQ") h.lFreq = I16(v);
  else if (k == "FAULTLOCINST") h.faultLocInst = I16(v);
  else if (k == "FAULTLOCSTAT") h.faultLocStat = I16(v);
  else if (k == "FAULTLOCDIST") h.faultLocDist = static_cast<float>(AtoF(v));
  else if (k == "FAULTLOCLOOP") h.faultLocLoop = I16(v);
  else if (k == "FAULTLOCDIR") h.faultLocDir = I16(v);
  else if (k == "LINELENGTHUNIT") h.lineLengthUnit = I16(v);
  else if (k == "LINELENGTH") h.lineLength = static_cast<float>(AtoF(v));
  else if (k == "KALMIT") h.kalmit = AtoI(v);
  else if (k == "THREEPHASE") h.threePhase = AtoI(v);
  else if (k == "RECORDING") h.recording = I16(v);
  else if (k == "TTOT") h.ttot = AtoI(v);
  else if (k == "TIME") h.time = Cut(v, 24);
  else if (k == "TRIG") h.trig = Cut(v, 15);
  else if (k == "PF2S1") h.pf2[0] = AtoI(v);
  else if (k == "PF2R1") h.pf2[1] = AtoI(v);
  else if (k == "PF2S2") h.pf2[2] = AtoI(v);
  else if (k == "PF2R2") h.pf2[3] = AtoI(v);
  else if (k == "PF2S3") h.pf2[4] = AtoI(v);
  else if (k == "CT-EARTH") h.ctEarth = AtoI(v);
  else if (k == "TIMESYNC") h.timeSync = AtoI(v);
  else if (k == "SAMPLERATE") {
    h.sampleRate = I16(v);
    // The reduced rate follows the last SAMPLERATE entry and rounds down: 1000 gives 500, and 1001
    // also gives 500.
    h.reducedRate = h.sampleRate / 2;
  } else if (k == "TPRE") h.tpre = I16(v);
  else if (k == "TPRESET") h.tpreset = I16(v);
  else if (k == "TP1") h.tp1 = I16(v);
  else if (k == "TP2") h.tp2 = I16(v);
  else if (k == "TLIM") h.tlim = I16(v);
  else if (k == "RECORDINGACCURACY") h.recordingAccuracy = I16(v);
  else if (k == "TRANSMACCURACY") h.transmAccuracy = I16(v);
}

// Samples of a duration in milliseconds at a rate, as the recorders count
// them (single-precision factor 0.001, truncated).
std::int64_t SamplesOf(std::int64_t durationMs, int rate) {
  // The factor is the float 0.001 widened to double, a little above 0.001, and the product is
  // truncated. For example, 300 ms at rate 500 gives 150, and 3 ms at rate 333 gives 0.999… and so
  // 0.
  double v = static_cast<double>(durationMs) * rate * static_cast<double>(0.001f);
  if (v <= 0) return 0;
  return static_cast<std::int64_t>(v);
}

}  // namespace

// The main loop reads pieces of at most 99 characters and takes only the first run of text free of
// '!' as the entry. A section key passes the same Pieces to ReadSection, so the section's lines
// are consumed there, and the loop resumes after the section's '-' line.
void ZXnatParseHeader(std::string_view text, ZXnatHeader& h) {
  // A byte-order mark that an editor put first is no part of the first key.
  Pieces pieces(tqv::text::WithoutByteOrderMark(text));
  std::string_view line;
  while (pieces.Next(100, line)) {
    size_t after = 0;
    std::string_view tok = FirstToken(line, "!", after);
    if (tok.empty()) continue;
    Entry e = SplitEntry(tok);
    Section s = SectionOf(e.key);
    if (s != Section::None) {
      ReadSection(s, pieces, h);
      continue;
    }
    HeaderEntry(e, h);
  }
}

// Any code but 1, 2 and 3, 0 included, gives 50 Hz; code 2 gives 50/3, about 16.67 Hz.
float ZXnatFrequencyOf(int code) {
  switch (code) {
    case 1: return 60.0f;
    case 2: return 50.0f / 3.0f;
    case 3: return 25.0f;
    default: return 50.0f;
  }
}

std::int64_t ZXnatSamplesOf(std::int64_t durationMs, int rate) { return SamplesOf(durationMs, rate); }

// The fields day, month, year, hour, minute, second and millisecond are split on '-', ',', ':' and
// '.'. Missing trailing fields stay 0, and a millisecond outside 0..999 becomes 0. The month is
// passed zero-based, with 0 kept as 0. A time that ZXtimeMake refuses gives a default ZXtime.
ZXtime ZXnatParseTime(std::string_view text) {
  int f[7] = {0, 0, 0, 0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 7 && pos <= text.size(); ++i) {
    size_t after = 0;
    std::string_view tok = FirstToken(text.substr(pos), "-,:.", after);
    if (tok.empty()) break;
    f[i] = AtoI(tok);
    pos += after;
  }
  int day = f[0], month = f[1], year = f[2];
  int ms = f[6];
  if (ms < 0 || ms > 999) ms = 0;
  ZXtime t;
  if (!ZXtimeMake(year, month > 0 ? month - 1 : 0, day, f[3], f[4], f[5], ms, t)) return ZXtime{};
  return t;
}

int ZXnatComputeLayout(const ZXnatHeader& h, ZXnatLayout& out) {
  // out is reset first, so after a refusal it holds only the segments added before the error.
  out = ZXnatLayout{};
  // What cannot be right, with the header's times and the key that ends
  // the segment in question.
  const auto wrong = [&h](std::string key) {
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::natTimes, h.sampleRate, static_cast<long long>(h.ttot), h.tpre, key.c_str());
  };
  // The refusal carries the header's rate, TTOT and TPRE; the function returns whatever
  // ZXreasonSet gives for ZX_ERR_FORMAT.
  if (h.sampleRate <= 0 || h.ttot < 0 || h.tpre < 0 || h.tpre > h.ttot) return wrong("");
  static const char* const kEnds[] = {"PF2S1", "PF2R1", "PF2S2", "PF2R2", "PF2S3"};
  const std::int64_t endAll = h.ttot - h.tpre;
  std::int64_t start = -h.tpre;
  std::int64_t total = 0;
  // Even indexes are full rate and odd indexes reduced. Example: rates 1000/500, TPRE 100, TTOT
  // 1100, PF2S1 200, PF2R1 0, TP2 300. Segment 0 runs -100..200 for 300 samples. Segment 1 is last
  // and reduced, ending at min(200+300, 1000) = 500, giving 150 samples, so recordedCount is 450.
  for (int i = 0; i < 6; ++i) {
    bool reduced = (i % 2) == 1;
    int rate = reduced ? h.reducedRate : h.sampleRate;
    // i == 5 is tested first, so pf2[5], past the array, is never read.
    bool last = (i == 5) || h.pf2[i] == 0;
    std::int64_t end;
    if (!last) {
      end = h.pf2[i];
    } else if (!reduced) {
      end = endAll;
    } else {
      // A last reduced segment lasts TP2 ms (a negative TP2 counts as 0) but never goes past TTOT
      // - TPRE; any time after it has no segment.
      end = std::min(start + std::max<std::int64_t>(h.tp2, 0), endAll);
    }
    std::int64_t duration = end - start;
    const auto endKey = [&] { return last ? std::string() : ", " + std::string(kEnds[i]) + "=" + std::to_string(end); };
    // A boundary earlier than the previous one is reported with that PF2 key and its value.
    if (duration < 0) return wrong(endKey());
    std::int64_t count = rate > 0 ? SamplesOf(duration, rate) : 0;
    // A rate of 0 or less is refused only when the segment spans time; a zero-length segment at
    // such a rate is skipped.
    if ((count > 0 || duration > 0) && rate <= 0) return wrong(", a reduced rate of " + std::to_string(rate));
    if (count > 0) {
      ZXsegment s;
      s.rate = rate;
      s.count = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
      std::int64_t number = (i == 0) ? count : duration;
      // The flag is 0 only for a rate-500 segment whose count (first segment) or millisecond
      // duration (later segments) is odd; for example, a first segment of 151 samples at 500.
      s.flag = (rate == 500 && (number % 2) != 0) ? 0 : 1;
      out.segments[out.segmentCount++] = s;
      total += count;
      // s.count was already capped to INT_MAX; running totals above INT_MAX / 4 are refused.
      if (total > INT_MAX / 4) return wrong(", " + std::to_string(total) + " samples");
    }
    start = end;
    if (last) break;
  }
  out.recordedCount = total;
  out.triggerTime = ZXnatParseTime(h.time);
  out.startTime = ZXtimeAddMs(out.triggerTime, -static_cast<std::int64_t>(h.tpre));
  return ZX_OK;
}

// Returns nullptr for an unknown id, a record of another format, or formatData that is not a
// ZXnatHeader.
const ZXnatHeader* ZXnatHeaderOf(int id) {
  ZXrecord* rec = nullptr;
  if (!ZXrecLookup(id, rec) || rec->path.format != ZX_FMT_NATIVE) return nullptr;
  return dynamic_cast<const ZXnatHeader*>(rec->formatData.get());
}
