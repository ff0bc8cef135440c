// The header values of a terminal recording read one parameter at a time
// into a native header record, which the header writer writes. Which
// parameter gives which value depends on the terminal state (0 DOLV/PEKA,
// 1 and 2 VKx and KALMIT 1A/2A, 3 VKx700 and KALMIT 3A, 4 VKB721 and
// KALMIT 4A).
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "movan/header/header_file.h"
#include "movan/link/qrb_client.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/terminal/terminal_state.h"
#include "platform/text/numbers.h"
#include "platform/text/fields.h"

namespace {

using movan::terminal::Terminal;
using tqv::text::AtoF;
using tqv::text::AtoI;
using tqv::text::Format;

constexpr int kMessageEntryMismatch = 205;
constexpr int kEntryReads = 3;

// A request or read that failed: the reading ends with 0.
struct ReadFailed {};

std::string Code(const char* text, int number) { return text + std::to_string(number); }
std::string Code(int number, const char* text) { return std::to_string(number) + text; }

// The fields of a compound value, separated by ","; missing ones "0".
std::vector<std::string> Fields(const std::string& v) {
  std::vector<std::string> fields = tqv::text::SplitFields(v, ',');
  while (fields.size() < 5) fields.push_back("0");
  return fields;
}

struct RecordDeleter {
  void operator()(MVHdrRecord* r) const { MVHdr_FreeHeader(r); }
};

// Primary and secondary values of a state-4 channel: a module's prefix, the
// reference ranges of current and voltage channels, and its bases.
struct Range {
  long first;
  long step;
};
struct Module {
  const char* prefix;
  Range current[2];
  Range voltage[2];
  int primCurrent, secCurrent, primVoltage, secVoltage;
};
constexpr Module kThreeModules[] = {
    {"18", {{14656, 1}, {14676, 1}}, {{14646, 1}, {14666, 1}}, 450, 451, 445, 446},
    {"18", {{14726, 1}, {14746, 1}}, {{14716, 1}, {14736, 1}}, 550, 551, 545, 546},
    {"50", {{14911, 1}, {14931, 1}}, {{14901, 1}, {14921, 1}}, 108, 109, 105, 106},
};
constexpr Module kTwoModules[] = {
    {"18", {{14381, 1}, {-1, 0}}, {{14371, 1}, {-1, 0}}, 450, 451, 445, 446},
    {"18", {{14411, 1}, {-1, 0}}, {{14401, 1}, {-1, 0}}, 550, 551, 545, 546},
};

// Analogue channels of the list positions 1 to 10 in states 1 to 3.
constexpr int kTerminalChannelOrder[10] = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10};

class HeaderReader {
 public:
  HeaderReader(MVHdrRecord& r, int state) : r_(r), state_(state) {}

  // --- reads ----------------------------------------------------------
  std::string Text(const std::string& code, size_t width = std::string::npos) {
    std::string v = MVQrb_ReadValue(code);
    if (MVQrb_GetError() != 0 || v == "-99") throw ReadFailed{};
    return v.substr(0, width);
  }
  long Number(const std::string& code) { return AtoI(Text(code)); }
  double Real(const std::string& code) { return AtoF(Text(code)); }
  // Seconds as whole milliseconds, a part of one cut off. A product that is
  // a whole number but for the binary error of the text's real ("1.001"
  // gives 1000.9999999999999) is that number.
  long Milliseconds(const std::string& code) {
    const double product = AtoF(Text(code)) * 1000.0;
    const double whole = std::round(product);
    const double error = 4 * std::numeric_limits<double>::epsilon() * std::fabs(whole);
    const bool conversionError = std::fabs(product - whole) <= error;
    return static_cast<long>(conversionError ? whole : std::floor(product));
  }
  // A compound value's fields (a missing field counts as 0); empty when the
  // value is empty (a single blank).
  std::vector<std::string> Compound(const std::string& code, bool& empty) {
    std::string v = Text(code);
    empty = v == " ";
    return Fields(v);
  }
  void Write(const std::string& text) {
    if (!MVQrb_SendRequest(text, MVInit_GetNofnac(), 1)) throw ReadFailed{};
  }

  template <size_t N>
  void SetText(char (&field)[N], const std::string& code, size_t width) {
    MVHdr_SetText(field, Text(code, width).c_str());
  }

  // --- the values -----------------------------------------------------
  bool Terminal13() const { return state_ >= 1 && state_ <= 3; }
  const char* ByState(const char* s0, const char* s12, const char* s3, const char* s4) const {
    return state_ == 0 ? s0 : state_ == 4 ? s4 : state_ == 3 ? s3 : s12;
  }

  void ActiveSetGroup(bool groupWrite) {
    SetText(r_.activeSetGroup, "10V10", 3);
    const std::string g = r_.activeSetGroup;
    // A group other than "0" to "3" has no group parameter: nothing is sent.
    if (groupWrite && g.size() == 1 && g[0] >= '0' && g[0] <= '3') {
      int group = g[0] - '0';
      Write(Format(">%dW%s:%d:", MVUnit_GetSlaveNumber(), Code("10V", 35 + group).c_str(), group));
    }
  }

  void Identities() {
    r_.recording = static_cast<int>(Number(ByState("0O22", "61O3", "61O3", "7I507")));
    SetText(r_.srcType, "0F", 15);
    r_.srcVer = Real("0V205");
  }
  void Names() {
    SetText(r_.stationId, state_ == 0 ? "1S4" : "49S1", 55);
    SetText(r_.objectId, state_ == 0 ? "1S5" : "49S3", 55);
    SetText(r_.unitId, state_ == 0 ? "1S6" : "49S5", 55);
  }

  void ShortLayout() {
    Identities();
    Names();
    if (Terminal13()) {
      SetText(r_.faultLocLoop, "61V2", 2);
      SetText(r_.faultLocDist, "61V3", 14);
      ActiveSetGroup(true);
      SetText(r_.lineLength, "20S2", 14);
    } else if (state_ == 4) {
      ActiveSetGroup(false);
    }
  }

  void FullLayout() {
    long ct = Number(ByState("1S11", "49S29", "49S29", "18S447"));
    if (Terminal13()) ct = ct == 1 ? 0 : ct == 0 ? 1 : ct;
    if (state_ == 4) ct = ct >= 1 ? 0 : ct == 0 ? 1 : ct;
    r_.ctEarth = static_cast<short>(ct);
    if (Terminal13()) {
      SetText(r_.faultLocInst, "1V121", 2);
      SetText(r_.faultLocStat, "61V1", 2);
      SetText(r_.faultLocLoop, "61V2", 2);
      SetText(r_.faultLocDist, "61V3", 14);
      SetText(r_.faultLocDir, "61V5", 2);
      ActiveSetGroup(true);
      SetText(r_.lineLengthUnit, "20S1", 2);
      SetText(r_.lineLength, "20S2", 14);
    }
    if (state_ == 3) {
      std::string phase = Text("3V21").substr(0, 3);
      MVHdr_SetText(r_.threePhase, phase == "2p1" || phase == "2p4" ? "0" : "1");
    }
    r_.lFreq = static_cast<short>(Number(ByState("1S21", "49S11", "49S11", "18S667")));
    r_.transmAccuracy = static_cast<short>(Number(ByState("0S18", "66O2", "66O2", "7I517")));
    r_.recordingAccuracy = static_cast<short>(Number(ByState("0S17", "66O1", "66O1", "7I516")));
    r_.recording = static_cast<int>(Number(ByState("0O22", "61O3", "61O3", "7I507")));
    long sync = Number(ByState("0S2", "54V1", "54V2", "54V1"));
    if (state_ != 0) sync = sync == 2 ? 1 : sync > 2 ? 2 : sync;
    r_.timeSync = static_cast<short>(sync);
    r_.ttot = Number(ByState("0O25", "61O7", "61O7", "7I511"));
    r_.tpre = Number(ByState("0O24", "61O6", "61O6", "7I510"));
    r_.tpreset = Milliseconds(ByState("0S13", "61O31", "61O31", "7I585"));
    r_.tp1 = Milliseconds(ByState("0S14", "61O32", "61O32", "7I586"));
    if (state_ <= 2) r_.tp2 = Milliseconds(state_ == 0 ? "0S15" : "60M1");
    r_.tlim = Milliseconds(ByState("0S16", "61O33", "61O33", "7I587"));
    if (state_ == 0) {
      r_.pf2s1 = Number("0O28");
      r_.pf2r1 = Number("0O31");
      r_.pf2s2 = Number("0O29");
      r_.pf2r2 = Number("0O32");
      r_.pf2s3 = Number("0O30");
    } else if (state_ <= 2) {
      for (long* f : {&r_.pf2s1, &r_.pf2r1, &r_.pf2s2, &r_.pf2r2, &r_.pf2s3}) *f = Number("60M1");
    }
    r_.sampleRate = Number(ByState("1O1", "66O3", "66O3", "7I512"));
    SetText(r_.srcType, "0F", 15);
    r_.srcVer = Real("0V205");
    r_.stationNr = static_cast<short>(Number(state_ == 0 ? "1S1" : "49S2"));
    r_.objectNr = static_cast<short>(Number(state_ == 0 ? "1S2" : "49S4"));
    r_.unitNr = static_cast<short>(Number(state_ == 0 ? "1S3" : "49S6"));
    Names();
    if (state_ == 4) twoModules_ = [&] {
      std::string set = Text("3V21").substr(0, 3);
      return set == "2p0" || set == "2p1";
    }();
    AnalogueChannels();
    DigitalChannels();
    if (state_ == 0) StartsAndFrequency();
  }

  // --- analogue channels ------------------------------------------------
  void AnalogueChannels() {
    int index = 0;
    for (int pos = 1; pos <= r_.analogueCount; ++pos) {
      const int c = Terminal13() ? kTerminalChannelOrder[(pos - 1) % 10] : pos;
      if (index >= r_.analogueCount) break;
      MVHdrAnalogue& a = r_.analogue[index];
      a.number = static_cast<short>(c);
      if (state_ == 4) {
        long inUse = Number(Code("7I", c + 574));
        a.inUse = static_cast<short>(inUse);
        if (inUse != 1) continue;  // the next channel is read into this record
      }
      Analogue(a, c);
      ++index;
    }
  }

  void Analogue(MVHdrAnalogue& a, int c) {
    bool empty = false;
    auto f = Compound(state_ == 0 ? Code("0M", 110 + c) : Code("61M", 100 + c), empty);
    if (empty) {
      MVTml_SetFilesWanted(false);
      a.val = a.trigL = a.trigH = 0;
      a.prRms = static_cast<double>(Number(state_ == 4 ? Code("7I", 4 * c + 596) : Code("61V", 2 * c + 29)));
      a.poRms = static_cast<double>(Number(state_ == 4 ? Code("7I", 4 * c + 641) : Code("61V", 2 * c + 49)));
    } else {
      a.val = AtoI(f[0]);
      a.prRms = AtoF(f[1]);
      a.poRms = AtoF(f[2]);
      a.trigL = AtoI(f[3]);
      a.trigH = AtoI(f[4]);
    }
    auto angles = [&] {
      a.prAng = static_cast<double>(Number(state_ == 4 ? Code("7I", 4 * c + 597) : Code("61V", 2 * c + 30)));
      a.poAng = static_cast<double>(Number(state_ == 4 ? Code("7I", 4 * c + 642) : Code("61V", 2 * c + 50)));
    };
    if (state_ == 0) {
      const int k = 10 + c;
      SetText(a.id, Code(k, "S1"), 15);
      a.inUse = static_cast<short>(Number(Code(k, "S4")));
      a.prim = Real(Code(k, "S2"));
      a.sec = Real(Code(k, "S3"));
      a.type = static_cast<int>(Number(Code(k, "O1")));
      a.low = static_cast<int>(Number(Code(k, "S5")));
      a.enabL = static_cast<short>(Number(Code(k, "S7")));
      a.high = static_cast<int>(Number(Code(k, "S6")));
      a.enabH = static_cast<short>(Number(Code(k, "S8")));
      a.res = Real(Code(k, "O2"));
      return;
    }
    if (state_ == 4) {
      SetText(a.id, Code("19S", 5 * c + 787), 15);
      a.type = static_cast<int>(Number(Code("7I", c + 859)));
      a.inUse = static_cast<short>(Number(Code("7I", 5 * c + 524)));
      angles();
      const bool current = a.type == 0;
      a.prim = Real(ModuleCode(c, current, true));
      a.sec = Real(ModuleCode(c, current, false));
      if (current) a.sec *= 0.001;
      a.low = static_cast<int>(Number(Code("18S", 10 * c + 734)));
      a.enabL = static_cast<short>(Number(Code("18S", 10 * c + 732)));
      a.high = static_cast<int>(Number(Code("18S", 10 * c + 735)));
      a.enabH = static_cast<short>(Number(Code("18S", 10 * c + 733)));
      a.res = Real(Code("7I", 5 * c + 520));
      return;
    }
    angles();
    if (state_ == 3) {
      SetText(a.id, Code("84S", c <= 5 ? 10 * c + 56 : 10 * c - 44), 15);
      a.inUse = static_cast<short>(Number(Code("61O", c + 20)));
      a.sec = Real(Code("84S", c <= 5 ? 10 * c + 58 : 10 * c - 42)) * 0.001;
      a.prim = Real(Code("84S", c <= 5 ? 10 * c + 59 : 10 * c - 41)) * a.sec;
      a.type = c <= 5 ? 0 : 1;
    } else {
      SetText(a.id, Code("84S", c), 15);
      a.inUse = static_cast<short>(Number(Code("61O", c + 20)));
      a.prim = Real(Code("49S", PrimNumber(c)));
      if (c <= 5) {
        a.sec = Real("49S21");
      } else {
        a.sec = Number("49S22") == 1 ? 0 : 1;
      }
      a.type = static_cast<int>(Number(Code("80O", c)));
    }
    a.low = static_cast<int>(Number(Code("86S", c)));
    a.enabL = static_cast<short>(Number(Code("88S", c)));
    a.high = static_cast<int>(Number(Code("87S", c)));
    a.enabH = static_cast<short>(Number(Code("89S", c)));
    a.res = Real(Code("81O", c));
  }

  // The number of the primary value's "49S" code in states 1 and 2.
  int PrimNumber(int c) const {
    if (c <= 3) return state_ == 1 ? 23 : c + 29;
    if (c == 4) return 24;
    if (c == 5) return 25;
    if (c <= 8) return state_ == 1 ? 26 : c + 27;
    return c == 9 ? 27 : 28;
  }

  // The code of a state-4 channel's primary (or secondary) value: by the
  // channel's reference in the module table, else the "18S" fallback.
  std::string ModuleCode(int c, bool current, bool prim) {
    const long reference = static_cast<long>(Real(Code("19S", current ? 5 * c + 786 : 5 * c + 785)));
    std::string code;
    const Module* modules = twoModules_ ? kTwoModules : kThreeModules;
    const size_t count = twoModules_ ? std::size(kTwoModules) : std::size(kThreeModules);
    for (size_t m = 0; m < count; ++m) {
      const Module& mod = modules[m];
      const Range* ranges = current ? mod.current : mod.voltage;
      const int base = current ? (prim ? mod.primCurrent : mod.secCurrent) : (prim ? mod.primVoltage : mod.secVoltage);
      for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < 2; ++k) {
          if (reference == ranges[k].first + ranges[k].step * i) code = std::string(mod.prefix) + "S" + std::to_string(base + 10 * i);
        }
      }
    }
    if (!code.empty()) return code;
    if (prim) return Code("18S", current ? 10 * c + 440 : 10 * c + 435);
    return Code("18S", current ? 10 * c + 441 : 10 * c + 436);
  }

  // --- digital channels and the state-0 lists ------------------------------
  void DigitalChannels() {
    for (int n = 1; n <= r_.digitalCount; ++n) {
      MVHdrDigital& d = r_.digital[n - 1];
      d.number = static_cast<short>(n);
      bool empty = false;
      auto f = Compound(state_ == 0 ? Code("0M", 150 + n) : Code("61M", n), empty);
      d.value = static_cast<short>(empty ? 0 : AtoI(f[0]));
      d.trig = static_cast<short>(empty ? 0 : AtoI(f[1]));
      if (state_ == 0) {
        const int k = 50 + n;
        SetText(d.id, Code(k, "S1"), 15);
        d.setting = static_cast<short>(Number(Code(k, "S2")));
        d.enabled = static_cast<short>(Number(Code(k, "S3")));
      } else {
        SetText(d.id, state_ == 4 ? Code("74S", n) : Code("62V", n), 15);
        d.setting = static_cast<short>(Number(Code("72S", n)));
        d.enabled = static_cast<short>(Number(Code("71S", n)));
      }
    }
  }

  void Start(MVHdrDigital* list, int count, int valueBase, int parameterBase) {
    if (count < 1) return;
    MVHdrDigital& d = list[0];
    d.number = 1;
    bool empty = false;
    auto f = Compound(Code("0M", valueBase + 1), empty);
    d.value = static_cast<short>(empty ? 0 : AtoI(f[0]));
    d.trig = static_cast<short>(empty ? 0 : AtoI(f[1]));
    const int k = parameterBase + 1;
    SetText(d.id, Code(k, "S1"), 15);
    d.setting = static_cast<short>(Number(Code(k, "S2")));
    d.enabled = static_cast<short>(Number(Code(k, "S3")));
  }

  void StartsAndFrequency() {
    Start(r_.external, r_.externalCount, MVTml_GetLayout(13), MVTml_GetLayout(9));
    Start(r_.mutual, r_.mutualCount, MVTml_GetLayout(14), MVTml_GetLayout(6));
    if (r_.frequencyCount < 1) return;
    MVHdrFrequency& q = r_.frequency[0];
    q.number = 1;
    const std::string value = Text(Code("0M", MVTml_GetLayout(15) + 1));
    if (value.size() > 1) {
      std::vector<std::string> f = Fields(value);
      q.val = AtoI(f[0]);
      q.trigL = static_cast<short>(static_cast<long>(AtoF(f[1])));
      q.trigH = static_cast<short>(static_cast<long>(AtoF(f[2])));
    }
    const int k = MVTml_GetLayout(10) + 1;
    SetText(q.id, Code(k, "S1"), 15);
    q.stat = static_cast<short>(Number(Code(k, "O1")));
    q.inUse = static_cast<short>(Number(Code(k, "S2")));
    q.low = static_cast<short>(Number(Code(k, "S3")));
    q.enabL = static_cast<short>(Number(Code(k, "S5")));
    q.high = static_cast<short>(Number(Code(k, "S4")));
    q.enabH = static_cast<short>(Number(Code(k, "S6")));
    q.res = Real(Code(k, "O2"));
  }

  // --- the end, both layouts ------------------------------------------------
  void Ending() {
    if (state_ == 0 || state_ == 4) {
      for (char* field : {r_.faultLocInst, r_.faultLocStat, r_.faultLocLoop, r_.faultLocDist, r_.faultLocDir,
                          r_.lineLengthUnit, r_.lineLength}) {
        field[0] = '-';
        field[1] = '1';
        field[2] = '\0';
      }
      if (state_ == 4) MVHdr_SetText(r_.threePhase, "1");
    }
    if (state_ <= 2) {
      MVHdr_SetText(r_.threePhase, std::string(r_.srcType).find("VKA717") != std::string::npos ? "0" : "1");
    }
    if (Number("1V117") == 1) {
      for (int i = 1; i <= kMVHdrMaxEvents; ++i) {
        std::string event = Text(Code("62M", i));
        if (event == " ") break;
        MVHdr_SetText(r_.events[i - 1], event.substr(0, kMVHdrEventWidth).c_str());
        r_.eventCount = i;
      }
    }
  }

 private:
  MVHdrRecord& r_;
  int state_;
  bool twoModules_ = false;
};

}  // namespace

int MVTml_ReadHeaderValues(const MVTmlRecord& record) {
  const int state = MVTml_GetState();
  std::unique_ptr<MVHdrRecord, RecordDeleter> header(MVHdr_NewHeader(
      MVTml_GetLayout(1), MVTml_GetLayout(7), MVTml_GetLayout(3), MVTml_GetLayout(4), MVTml_GetLayout(5)));
  // A record whose lists could not all be taken counts as none.
  if (!header || state < 0 || state > 4 || header->analogueCount != MVTml_GetLayout(1) ||
      header->digitalCount != MVTml_GetLayout(7) || header->externalCount != MVTml_GetLayout(3) ||
      header->mutualCount != MVTml_GetLayout(4) || header->frequencyCount != MVTml_GetLayout(5))
    return 0;
  MVHdrRecord& r = *header;
  HeaderReader reader(r, state);
  const int slave = MVUnit_GetSlaveNumber();
  try {
    if (state == 0) reader.Write(Format(">%dW%s:%d:", slave, "0S18", MVRun().accessCode));
    int n = 0;
    if (!MVTml_RecordingNumber(record, n)) {
      MVQrb_SetError(1);
      return 0;
    }
    reader.Write(Format(">%dW%s:%d:", slave, "0M29", n));
    MVLog_SetStatusText(record.fileName);
    const char* entryCode = state == 0 ? "0M28" : state == 4 ? "7I505" : "61O1";
    bool matched = false;
    for (int i = 0; i < kEntryReads && !matched; ++i) matched = AtoI(reader.Text(entryCode, 160)) == n;
    if (!matched) {
      MVLog_EventNumber(kMessageEntryMismatch);
      return 0;
    }
    // Time stamp: date digits YY MM DD become the third, second and first
    // date number; the time text "hh:mm:ss:mmm".
    const std::string& date = record.date;
    auto two = [&](size_t at) { return static_cast<short>(date.size() >= at + 2 ? AtoI(date.substr(at, 2)) : 0); };
    r.date[2] = two(0);
    r.date[1] = two(2);
    r.date[0] = two(4);
    const std::string& time = record.time;
    auto part = [&](size_t at, size_t length) {
      return static_cast<short>(time.size() > at ? AtoI(time.substr(at, length)) : 0);
    };
    r.hour = part(0, 2);
    r.minute = part(3, 2);
    r.second = part(6, 2);
    r.millisecond = part(9, 3);
    r.testTrig = static_cast<short>(record.value);
    reader.SetText(r.trig, state == 0 ? "0O27" : state == 4 ? "7I513" : "61O8", 15);
    if (MVInit_UnitActionIs("SelDistE", "AllDistE")) {
      reader.ShortLayout();
    } else {
      reader.FullLayout();
    }
    reader.Ending();
  } catch (const ReadFailed&) {
    return 0;
  }
  return MVHdr_WriteHeaderFile(r, record.fileName, state);
}
