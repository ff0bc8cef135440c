#include "bundlex/header_convert.h"

#include <cmath>
#include <cstdio>

#include "bundlex/blanks.h"
#include "bundlex/status.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace bundlex {
namespace {

DecimalSeparator g_separator = DecimalSeparator::Dot;

struct GeneralRow {
  const char* relayKey;
  const char* nativeKey;
  const char* comment;
};

constexpr char kInstalled[] = "1 = Installed,  0 = Not installed,  -1 = Not applicable";

// Rows 1 to 28 in output order (row 1, the trigger time, is written apart).
constexpr GeneralRow kGeneral[] = {
    {"TrigDateTime", "Time", ""},
    {"TrigChannel", "Trig", "Trig signal"},
    {"TrigWhileIEDinTestMode", "TestTrig", "Test trig signal"},
    {"SequenceNumber", "Recording", "Disturbance sequence number"},
    {"RecordingNumber", "Index", "Disturbance index"},
    {"TypeOfTimeSync", "TimeSync", "0 = None,  1 = QRB,  2 = Minute puls"},
    {"DistRecInst", "DistRecInst", kInstalled},
    {"EventRecInst", "EventRecInst", kInstalled},
    {"FaultLocInst", "FaultLocInst", kInstalled},
    {"LineLengthUnit\"", "LineLengthUnit", "Line length unit,  0 = km,  1 = mile,  -1 = Not applicable"},
    {"LineLength\"", "LineLength", "Line length (km or mile), -1 = Not applicable"},
    {"KalmitPlatform", "Kalmit",
     "Recorder platform code,  0 to 4 = earlier platforms,  5 = Kalmit 5A"},
    {"ThreePhaseIED", "ThreePhase", "0 = 1-phase terminal, 1 = 3-phase terminal"},
    {"SystemFreq", "LFreq", "0 = 50,  1 = 60,  2 = 16 2/3,  3 = 25 Hz"},
    {"TotalRecordingTime", "ttot", "Total recording time"},
    {"PreTrigRecordingTime", "tpre", "Prefault recording time"},
    {"PostFaultRecordingTime", "tp1", "Postfault time 1"},
    {"RecordingTimeLimitSetting", "tlim", "Recording time limit"},
    {"SamplingFrequency", "SampleRate", "Sampling rate "},
    {"IEDsourceType", "SrcType", "Terminal type"},
    {"IEDmodVersionNo", "SrcVer", "Terminal version number"},
    {"StationId", "StationId", "Station name"},
    {"ObjectId", "ObjectId", "Bay name"},
    {"IEDid", "UnitId", "Terminal name"},
    {"StationNumber", "StationNr", "Station number"},
    {"ObjectNumber", "ObjectNr", "Bay number"},
    {"IEDnumber", "UnitNr", "Terminal number"},
    {"ActiveSettingGroup", "ActiveSettingGroup", "Active setting group"},
};

constexpr GeneralRow kFaultLocator[] = {
    {"FaultLocCalculationStatus", "FaultLocStat", "0 = OK,  1 = Error,  -1 = Not applicable"},
    {"FaultLocFaultedLoop", "FaultLocLoop",
     "0 = Not valid,  1 = L1-N,  2 = L2-N,  3 = L3-N  4 = L1-L2  5 = L2-L3  6 = L3-L1,  -1 = Not applicable"},
    {"FaultLocDistanceToFault", "FaultLocDist", "Distance to fault (),  -1 = Not applicable"},
    {"FaultLocDirectionToFault", "FaultLocDir",
     "Fault direction, 0 = Not valid, 1 = Forward, 2 = Forward beyond range,  -1 = Not applicable"},
};

struct ListKind {
  const char* tag;
  const char* endLine;
};
constexpr ListKind kLists[] = {
    {"analoguechannel channelno=", "</analoguechannels>"},
    {"binarychannel channelno=", "</binarychannels>"},
    {"event channelno=", "</events>"},
};

constexpr int kMaxAnalogue = 40;
constexpr int kMaxBinary = 96;
constexpr int kMaxEvents = 1500;

void ReplaceAll(std::string& s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
}

// Mid(text, 3): from the third character on.
std::string FromThird(const std::string& s) { return s.size() > 2 ? s.substr(2) : std::string(); }

// The text, then the comment starting at column (1-based); when the text
// already reaches that column the comment goes to that column of a new line.
std::string WithComment(const std::string& text, std::string_view comment, size_t column) {
  std::string out = text;
  if (comment.empty()) return out;
  if (out.size() >= column) {
    out += "\r\n";
    out.append(column - 1, ' ');
  } else {
    out.append(column - 1 - out.size(), ' ');
  }
  out += comment;
  return out;
}

// "dd/mm/yyyy,time" into the native "dd-mm-yy,time" parts and the YYMMDD
// prefix; a value without a comma is noted.
void SplitDateTime(const std::string& value, std::string parts[3], std::string& time, HeaderResult& result) {
  std::string date = value;
  time.clear();
  const size_t comma = value.find(',');
  if (comma == std::string::npos) {
    result.logged.push_back(std::string(kIdentifierNotFound) + ": ,");
  } else {
    date = value.substr(0, comma);
    time = value.substr(comma + 1);
  }
  std::vector<std::string> p;
  SplitText(date, "/", p);
  for (int i = 0; i < 3; ++i) parts[i] = i < int(p.size()) ? p[i] : std::string();
}

// a / b * 100 in the system's number format.
bool Percent(const std::string& a, const std::string& b, std::string& out, std::string& failure) {
  double x = 0, y = 0;
  if (!TextToNumber(a, x) || !TextToNumber(b, y)) {
    failure = kTypeMismatch;
    return false;
  }
  if (y == 0) {
    failure = kDivisionByZero;
    return false;
  }
  out = NumberToText(x / y * 100);
  return true;
}

}  // namespace

DecimalSeparator CurrentDecimalSeparator() { return g_separator; }
void SetDecimalSeparator(DecimalSeparator separator) { g_separator = separator; }

std::string GetDecimalSeparator(DecimalSeparator& separator) {
  // The suite's numbers are read without regard to the user's locale, so the
  // test answers Dot; the setting exists for number texts written with a
  // comma.
  auto v = tqv::text::ParseDouble("1.000000E+03");
  separator = v && *v == 1000.0 ? DecimalSeparator::Dot : DecimalSeparator::Comma;
  g_separator = separator;
  return kOk;
}

std::string NumberToText(double value) {
  std::string s = tqv::text::Format("%.15g", value);
  if (s.find_first_of("eE") != std::string::npos) {
    s = tqv::text::FormatFixed(value, 15);
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  }
  if (g_separator == DecimalSeparator::Comma) ReplaceAll(s, '.', ',');
  return s;
}

bool TextToNumber(std::string_view text, double& value) {
  std::string t(text);
  if (g_separator == DecimalSeparator::Comma) {
    if (t.find('.') != std::string::npos) return false;
    ReplaceAll(t, ',', '.');
  }
  auto v = tqv::text::ParseDouble(t);
  if (!v || !std::isfinite(*v)) return false;
  value = *v;
  return true;
}

std::string FormatNumber(std::string& text, bool formatting) {
  if (!formatting || text.find('E') == std::string::npos) return kOk;
  const bool hadPoint = text.find('.') != std::string::npos;
  if (g_separator == DecimalSeparator::Comma) ReplaceAll(text, '.', ',');
  if (!hadPoint) return kOk;
  double v = 0;
  if (!TextToNumber(text, v)) return FunctionFailure(kProcFormatNumber, kTypeMismatch);
  std::string s = NumberToText(v);
  if (s.find_first_of(".,") == std::string::npos) {
    s += ".000";
  } else {
    s = tqv::text::FormatFixed(v, 3);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
  }
  ReplaceAll(s, ',', '.');
  text = s;
  return kOk;
}

std::string SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& parts) {
  parts.clear();
  if (separator.empty() || text.find(separator) == std::string_view::npos) {
    parts.emplace_back(text);
    return kIdentifierNotFound;
  }
  size_t at = 0;
  while (parts.size() < 100) {
    size_t next = text.find(separator, at);
    if (next == std::string_view::npos) break;
    parts.emplace_back(text.substr(at, next - at));
    at = next + separator.size();
  }
  parts.emplace_back(text.substr(at));
  return kOk;
}

std::string RelayHeader::Load(std::string_view path) {
  std::string text;
  lines_.clear();
  tqv::fs::ReadRefusal why;
  if (!tqv::fs::ReadFileBytes(path, text, {kRelayHeaderBound}, &why)) {
    if (why.kind == tqv::fs::ReadRefusal::Kind::kTooLarge) return FileTooLarge(path, why);
    return std::string(kPathNotFound) + kLineBreak + std::string(path);
  }
  lines_ = tqv::text::SplitLines(text);
  return kOk;
}

std::string RelayHeader::ReadValue(std::string_view key, std::string& value) const {
  value.clear();
  for (const std::string& line : lines_) {
    if (line.find(key) == std::string::npos) continue;
    const size_t v = line.find("value=");
    if (v == std::string::npos) return kItemNotFound;
    std::string rest = line.substr(v + 6);
    const size_t bang = rest.find('!');
    if (bang != std::string::npos) rest.resize(bang);
    if (!rest.empty() && rest.front() == '"') {
      rest.erase(0, 1);
      const size_t close = rest.rfind('"');
      if (close != std::string::npos) rest.resize(close);
    }
    value = rest;
    return value.empty() ? kItemNotFound : kOk;
  }
  return std::string(kIdentifierNotFound) + kLineBreak + std::string(key);
}

std::string RelayHeader::ReadBlock(int kind, int count, int n, std::vector<std::string>& values) const {
  values.assign(size_t(count), std::string());
  const ListKind& list = kLists[kind - 1];
  size_t at = 0;
  while (at < lines_.size() && lines_[at].find(list.tag) == std::string::npos) ++at;
  if (at == lines_.size()) return std::string(kIdentifierNotFound) + ": " + list.tag;
  for (int i = 1; i < n; ++i) {
    ++at;
    if (at >= lines_.size() || TrimBlanks(lines_[at]) == list.endLine) return kItemNotFound;
  }
  const std::string& line = lines_[at];
  if (TrimBlanks(line) == list.endLine) return kItemNotFound;
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    const size_t open = line.find('"', pos);
    if (open == std::string::npos) break;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    values[size_t(i)] = line.substr(open + 1, close - open - 1);
    pos = close + 1;
  }
  // Values that do not convert keep their text.
  for (int i = 0; i < count; ++i) {
    const int position = i + 1;
    const bool numeric = kind != 1 || position == 5 || position == 6 || position == 10 || position == 13 ||
                         position >= 16;
    if (numeric) FormatNumber(values[size_t(i)]);
  }
  return kOk;
}

std::string ConvertHeaderText(const RelayHeader& header, const HeaderIdentity& identity, std::string& text,
                              HeaderResult& result) {
  std::vector<std::string> out;
  auto put = [&](const std::string& line, std::string_view comment, size_t column) {
    out.push_back(WithComment(line, comment, column));
  };
  auto note = [&](const std::string& status) {
    if (!IsOk(status)) result.logged.push_back(status);
  };

  // The trigger time.
  std::string value;
  note(header.ReadValue(kGeneral[0].relayKey, value));
  std::string parts[3], time;
  SplitDateTime(value, parts, time, result);
  put("Time=" + parts[0] + "-" + parts[1] + "-" + FromThird(parts[2]) + "," + time + "!",
      identity.krt740 ? "This disturbance is collected by KRT 740 1.3-01"
                      : "This disturbance is collected by MOVAN 2.0-02",
      30);
  result.datePrefix = FromThird(parts[2]) + parts[1] + parts[0];

  for (int row = 2; row <= 28; ++row) {
    const GeneralRow& g = kGeneral[row - 1];
    if (row == 7) put("CT-Earth=-1!", "1 = In,  0 = Out, -1 = Not applicable", 40);
    if (row == 10) {
      for (int f = 0; f < 4; ++f) {
        std::string fl;
        note(header.ReadValue(kFaultLocator[f].relayKey, fl));
        if (f == 2 && fl != "-1") FormatNumber(fl);
        if (fl.empty()) fl = " ";
        put(std::string(kFaultLocator[f].nativeKey) + "=" + fl + "!", kFaultLocator[f].comment, 40);
      }
    }
    const bool fromRegistry = identity.krt740 && row >= 22 && row <= 24;
    if (identity.krt740 && row == 25)
      put("UnitDir=" + (identity.unitDir.empty() ? std::string(" ") : identity.unitDir) + "!", "Terminal directory",
          40);
    if (fromRegistry) {
      value = row == 22 ? identity.stationId : row == 23 ? identity.objectId : identity.unitId;
    } else {
      const std::string status = header.ReadValue(g.relayKey, value);
      if (!IsOk(status)) {
        if (row == 10)
          value = "0";
        else
          note(status);
      }
    }
    if (row == 4) result.recordingNumber = value;
    if (row == 11 && value != "-1") FormatNumber(value);
    if (row == 12 && tqv::text::UpperAnsi(value).find("KALMIT 5A") != std::string::npos) value = "5";
    if (row == 14) {
      FormatNumber(value);
      if (value.find("50") != std::string::npos)
        value = "0";
      else if (value.find("60") != std::string::npos)
        value = "1";
      else if (value.find("16") != std::string::npos)
        value = "2";
      else if (value.find("25") != std::string::npos)
        value = "3";
    }
    if (value.empty()) value = " ";
    put(std::string(g.nativeKey) + "=" + value + "!", g.comment, 40);
  }

  std::vector<std::string> v;
  out.push_back("+AnalogueChannels!");
  for (int n = 1; n <= kMaxAnalogue; ++n) {
    if (!IsOk(header.ReadBlock(1, 19, n, v))) break;
    std::string low, high, failure;
    if (!Percent(v[9], v[4], low, failure) || !Percent(v[12], v[4], high, failure)) {
      // The header ends here: what was converted so far is its text.
      text = tqv::text::JoinLines(out);
      // The status as every run-time failure gives it; the channel on a
      // line of its own, as an object joined to a status.
      return FunctionFailure(kProcHeader, failure) + kLineBreak + "Analogue channel " + v[0];
    }
    out.push_back("#" + v[0] + "," + "id=" + v[2] + "," + "InUse=" + v[3] + "," + "Prim=" + v[4] + "," + "Sec=" +
                  v[5] + "," + "Type=" + v[7] + "," + "TrigL=" + v[8] + "," + "Low=" + low + "," + "EnabL=" + v[10] +
                  "," + "TrigH=" + v[11] + "," + "High=" + high + "," + "EnabH=" + v[13] + "," + "Val=" + v[14] +
                  "," + "Res=0.005," + "prRMS=" + v[15] + "," + "poRMS=" + v[16] + "," + "prAng=" + v[17] + "," +
                  "poAng=" + v[18] + "," + "CT-Earth=" + v[6] + ",");
  }
  out.push_back("-AnalogueChannels!");

  out.push_back("+DigitalChannels!");
  for (int n = 1; n <= kMaxBinary; ++n) {
    if (!IsOk(header.ReadBlock(2, 7, n, v))) break;
    out.push_back("#" + v[0] + "," + "id=" + v[2] + "," + "Setting=" + v[3] + "," + "Enabled=" + v[4] + "," +
                  "Value=" + v[5] + "," + "Trig=" + v[6] + ",");
  }
  out.push_back("-DigitalChannels!");

  out.push_back("+Event!");
  for (int n = 1; n <= kMaxEvents; ++n) {
    if (!IsOk(header.ReadBlock(3, 4, n, v))) break;
    std::string p[3], t;
    SplitDateTime(v[1], p, t, result);
    out.push_back("#" + std::to_string(n) + "," + FromThird(p[2]) + p[1] + p[0] + "-" + t + " " + v[2] + " " + v[3] +
                  "!");
  }
  out.push_back("-Event!");

  text = tqv::text::JoinLines(out);
  return kOk;
}

std::string WriteEvaluatorHeader(std::string_view relayHeader, std::string_view outputPath,
                                 const HeaderIdentity& identity, HeaderResult& result) {
  const std::string output(outputPath);
  DeleteFileA(output.c_str());
  RelayHeader header;
  std::string status = header.Load(relayHeader);
  if (!IsOk(status)) return status;
  std::string text;
  status = ConvertHeaderText(header, identity, text, result);
  // A conversion that failed part-way leaves the header written up to there.
  if (!tqv::fs::WriteFileAtomic(output, text)) return FunctionFailure(kProcHeader, kPermissionDenied);
  return status;
}

}  // namespace bundlex
