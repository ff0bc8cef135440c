// COMTRADE configuration parser of the evaluator.
#include "zentrix/records/comtrade_cfg.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>

#include "common/comtrade_file_type.h"
#include "platform/text/codepage.h"
#include "platform/text/textfile.h"
#include "zentrix/records/comtrade_number.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_str.h"

namespace {

// Matches a literal character of a scan pattern, blanks before it allowed
// when the pattern has a blank there.
bool ScanChar(std::string_view s, size_t& pos, char c) {
  size_t p = pos;
  while (p < s.size() && ZXcomIsBlank(s[p])) ++p;
  if (p >= s.size() || s[p] != c) return false;
  pos = p + 1;
  return true;
}

std::string Cut(std::string_view s, size_t size) { return ZXstrCutText(s, size - 1); }

// Revision flag of line 1: 2 when the line split at runs of commas has a
// third piece (the line end after a trailing comma is one) or holds ",,".
int RevisionOf(std::string_view line) {
  if (line.find(",,") != std::string_view::npos) return 2;
  std::string withEnd(line);
  withEnd += '\n';
  int pieces = 0;
  bool inPiece = false;
  for (char c : withEnd) {
    if (c == ',') {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++pieces;
    }
  }
  return pieces >= 3 ? 2 : 1;
}

// A date line "%d / %d / %d , %d : %d : %d . %ld" (the fraction in
// microseconds). 1 when the line cannot be a time.
int ParseDate(std::string_view line, int revision, ZXcomDate& out) {
  std::int64_t n[7] = {};
  const char seps[6] = {'/', '/', ',', ':', ':', '.'};
  size_t pos = 0;
  int got = 0;
  for (int i = 0; i < 7; ++i) {
    if (i > 0 && !ScanChar(line, pos, seps[i - 1])) break;
    if (!ZXcomScanWhole(line, pos, n[i])) break;
    got = i + 1;
  }
  if (got < 6) return ZX_ERR_VALUE;
  std::int64_t first = revision == 2 ? n[1] : n[0];   // month
  std::int64_t second = revision == 2 ? n[0] : n[1];  // day
  std::int64_t micro = got == 7 ? n[6] : 0;
  if (first < 1 || first > 12 || second < 1 || second > 31 || n[2] < 0 || n[2] > 9999 || n[3] < 0 || n[3] > 23 ||
      n[4] < 0 || n[4] > 59 || n[5] < 0 || n[5] > 59 || micro < 0 || micro > 999999)
    return ZX_ERR_VALUE;
  out.month = static_cast<int>(first);
  out.day = static_cast<int>(second);
  out.year = static_cast<int>(n[2]);
  out.hour = static_cast<int>(n[3]);
  out.minute = static_cast<int>(n[4]);
  out.second = static_cast<int>(n[5]);
  out.ms = static_cast<int>(micro / 1000);
  out.us = static_cast<int>(micro % 1000);
  return 0;
}

// A rate line "%d, %ld": rate and last sample number, each a number field
// (what follows the second field is not read). A rate written as a real
// with a zero fraction ("1200.000000", the 1999 form's type) is taken as
// the whole number; any other fraction is not read.
enum class RateLine { ok, missing, formatError, notNumber, unsupported };
RateLine ParseRate(std::string_view line, std::int64_t& rate, std::int64_t& last) {
  const auto fields = ZXcomFields(line);
  if (fields.size() < 2) return RateLine::formatError;
  double r = 0;
  if (!ZXcomRealField(fields[0], r) || !ZXcomWholeField(fields[1], last)) return RateLine::notNumber;
  if (r != std::floor(r)) return RateLine::unsupported;  // non-integral rate
  rate = std::fabs(r) < 1e15 ? static_cast<std::int64_t>(r) : -1;
  return RateLine::ok;
}

// A field's text as a reason quotes it: at most 40 characters.
std::string Quoted(std::string_view field) {
  field = ZXstrTrim(field);
  return field.size() <= 40 ? std::string(field) : std::string(field.substr(0, 37)) + "...";
}

// A field that must be a number and is none: a format error of the file.
int NotNumber(int lineNo, int field, const char* what, std::string_view text) {
  return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNotNumber, lineNo, field, what, Quoted(text).c_str());
}

}  // namespace

bool ZXcomLines::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  size_t stop = end == std::string_view::npos ? text_.size() : end;
  if (stop - pos_ > max_ - 1) {
    line = text_.substr(pos_, max_ - 1);
    pos_ += max_ - 1;
    return true;
  }
  line = text_.substr(pos_, stop - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  return true;
}

std::vector<std::string_view> ZXcomFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

int ZXcomRevision() { return ZXstore().comtradeRevision; }

namespace {

int ParseLines(std::string_view text, ZXcomConfig& out) {
  // A byte-order mark that an editor put first is no part of the station.
  ZXcomLines lines(tqv::text::WithoutByteOrderMark(text));
  std::string_view line;
  int lineNo = 0;  // of the line read last, from 1
  const auto next = [&] {
    if (!lines.Next(line)) return false;
    ++lineNo;
    return true;
  };
  // A line that is not there (the file ends before it).
  const auto missing = [&](int code, const char* what) {
    return ZXreasonSet(code, ZXwhy::cfgLineMissing, lineNo + 1, what);
  };
  // A line group not as the form has it (a format error): the first such
  // fault is why, as the reader goes on.
  const auto headerFault = [&](int) {
    if (out.formatError) return;
    out.formatError = true;
    out.formatFault = ZXstore().reason;
  };

  // Line 1: station name, recording device and, in the 1999 form, the year.
  if (next()) {
    out.revision = RevisionOf(line);
    ZXstore().comtradeRevision = out.revision;
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      headerFault(ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNoStation));
    } else {
      out.hasStation = true;
      out.station = std::string(line.substr(0, comma));
      // Any third field is read as the 1999 form; only the 2013 revision,
      // whose files this reader does not take, is refused.
      auto fields = ZXcomFields(line);
      if (fields.size() >= 3) {
        std::string_view year = ZXstrTrim(fields[2]);
        size_t p = 0;
        std::int64_t y = 0;
        if (!year.empty() && ZXcomScanWhole(year, p, y) && p == year.size() && y == 2013)
          return ZXreasonSet(ZX_ERR_UNSUPPORTED, ZXwhy::cfgRevision, "2013");
      }
    }
  } else {
    headerFault(missing(ZX_ERR_FORMAT, "station name, recording device"));
  }

  // Line 2: total, analogue count with "A", digital count with "D" (each
  // count read up to its letter, which must follow it, blanks allowed
  // between; the total is not read). A line whose counts lack their
  // letters gives no channel counts (the numbers of a data line, a .DAT
  // saved under the configuration's name, are none).
  if (next()) {
    size_t c1 = line.find(',');
    size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string_view::npos) {
      headerFault(ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNoCounts));
    } else {
      std::int64_t a = 0, d = 0;
      size_t p = c1 + 1;
      if (!ZXcomScanWhole(line, p, a))
        return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgCountNotWhole, "analogue", Quoted(line.substr(c1 + 1, c2 - c1 - 1)).c_str());
      const bool analogueLetter = ScanChar(line, p, 'A') || ScanChar(line, p, 'a');
      p = c2 + 1;
      if (!ZXcomScanWhole(line, p, d))
        return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgCountNotWhole, "digital", Quoted(line.substr(c2 + 1)).c_str());
      const bool digitalLetter = ScanChar(line, p, 'D') || ScanChar(line, p, 'd');
      if (!analogueLetter || !digitalLetter) {
        headerFault(ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNoCounts));
        a = d = 0;
      }
      if (a < 0 || d < 0)
        return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgCountNotWhole, a < 0 ? "analogue" : "digital",
                           std::to_string(a < 0 ? a : d).c_str());
      if (a > ZX_COM_MAX_ANALOGUE || d > ZX_COM_MAX_DIGITAL)
        return ZXreasonSet(ZX_ERR_CHANNELS, ZXwhy::cfgTooManyChannels, static_cast<long long>(a), static_cast<long long>(d));
      out.anaCount = static_cast<int>(a);
      out.digCount = static_cast<int>(d);
    }
  } else {
    headerFault(ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNoCounts));
  }

  // Analogue channel lines: index, identifier, phase, component, unit, a, b, skew ...
  for (int i = 0; i < out.anaCount; ++i) {
    const std::string what = "analogue channel " + std::to_string(i + 1);
    if (!next()) return missing(ZX_ERR_VALUE, what.c_str());
    auto f = ZXcomFields(line);
    if (f.size() < 8)
      return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::cfgFieldCount, lineNo, what.c_str(), static_cast<int>(f.size()), 8);
    ZXcomAnaDef def;
    def.name = Cut(f[1], ZX_COM_NAME_SIZE);
    def.unit = Cut(f[4], ZX_COM_NAME_SIZE);
    double a = 0;
    if (!ZXcomRealField(f[5], a)) return NotNumber(lineNo, 6, "multiplier", f[5]);
    if (!ZXcomRealField(f[6], def.dcOffset)) return NotNumber(lineNo, 7, "offset", f[6]);
    def.scale = static_cast<float>(a);
    // Kept in single precision: a multiplier that would be infinite there,
    // or 0 where the file's is not, is refused, not read as that.
    if (!std::isfinite(def.scale) || (def.scale == 0 && a != 0))
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgMultiplierRange, lineNo, Quoted(f[5]).c_str());
    out.analogue.push_back(std::move(def));
  }
  // Digital channel lines: index, identifier, further fields.
  for (int i = 0; i < out.digCount; ++i) {
    const std::string what = "digital channel " + std::to_string(i + 1);
    if (!next()) return missing(ZX_ERR_VALUE, what.c_str());
    auto f = ZXcomFields(line);
    if (f.size() < 3)
      return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::cfgFieldCount, lineNo, what.c_str(), static_cast<int>(f.size()), 3);
    out.digital.push_back(Cut(f[1], ZX_COM_NAME_SIZE));
  }

  // Line frequency, number of rates, rate lines. Only a missing line is a
  // format error; an empty line frequency reads as "%f" leaves it: 0 (a
  // writer then takes 50 Hz, as for a recording without one).
  if (!next()) {
    headerFault(missing(ZX_ERR_FORMAT, "line frequency"));
  } else {
    double frequency = 0;
    if (!ZXcomRealField(line, frequency) && !ZXcomBlankField(line)) return NotNumber(lineNo, 1, "line frequency", line);
    out.hasFrequency = true;
    out.frequency = static_cast<float>(frequency);
    std::int64_t nrates = 0;
    if (!next()) {
      headerFault(missing(ZX_ERR_FORMAT, "number of rates"));
    } else if (!ZXcomWholeField(line, nrates)) {
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNotWhole, lineNo, 1, "number of rates", Quoted(line).c_str());
    } else {
      if (nrates == 0) return ZXreasonSet(ZX_ERR_UNSUPPORTED, ZXwhy::cfgNoRates);  // time stamps only, no rate
      if (nrates < 0 || nrates > ZX_MAX_SEGMENTS)
        return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgRateCount, lineNo, static_cast<long long>(nrates));
      std::int64_t previous = 0;
      for (std::int64_t k = 0; k < nrates; ++k) {
        std::int64_t rate = 0, last = 0;
        const std::string what = "rate " + std::to_string(k + 1);
        RateLine r = next() ? ParseRate(line, rate, last) : RateLine::missing;
        if (r == RateLine::unsupported)
          return ZXreasonSet(ZX_ERR_UNSUPPORTED, ZXwhy::cfgRateNotWhole, lineNo, Quoted(ZXcomFields(line)[0]).c_str());
        if (r == RateLine::notNumber) {
          const auto f = ZXcomFields(line);
          double real = 0;
          if (!ZXcomRealField(f[0], real)) return NotNumber(lineNo, 1, "rate", f[0]);
          return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgNotWhole, lineNo, 2, "last sample number", Quoted(f[1]).c_str());
        }
        if (r == RateLine::missing || r == RateLine::formatError) {
          headerFault(r == RateLine::missing
                          ? missing(ZX_ERR_FORMAT, what.c_str())
                          : ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgFieldCount, lineNo, what.c_str(), 1, 2));
          break;
        }
        if (rate <= 0 || rate > 65535)
          return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgRateValue, lineNo, static_cast<long long>(rate));
        if (last < previous || last - previous > INT_MAX / 2)
          return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgLastSample, lineNo, static_cast<long long>(last),
                             static_cast<long long>(previous));
        ZXsegment seg;
        seg.rate = static_cast<int>(rate);
        seg.count = static_cast<int>(last - previous);
        seg.flag = 1;
        out.segments.push_back(seg);
        previous = last;
      }
      if (previous > INT_MAX / 2)
        return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::cfgLastSample, lineNo, static_cast<long long>(previous), 0LL);
    }
  }

  // First sample time and trigger time.
  const struct {
    const char* what;
    ZXcomDate& date;
    int& lineOf;
    std::string& textOf;
  } dates[] = {{ZX_COM_START_TIME, out.start, out.startLine, out.startText},
               {ZX_COM_TRIGGER_TIME, out.trigger, out.triggerLine, out.triggerText}};
  for (const auto& d : dates) {
    if (!next()) return missing(ZX_ERR_VALUE, d.what);
    d.lineOf = lineNo;
    d.textOf = Quoted(line);
    if (ParseDate(line, out.revision, d.date) != 0)
      return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::cfgDate, lineNo, d.what, Quoted(line).c_str());
  }

  // Data file type.
  if (!next()) return missing(ZX_ERR_VALUE, "data file type");
  std::string type = tqv::text::UpperAnsi(line);
  for (const char* unread : {"BINARY32", "FLOAT32"})
    if (type.find(unread) != std::string::npos) return ZXreasonSet(ZX_ERR_UNSUPPORTED, ZXwhy::cfgDataType, lineNo, unread);
  // BINARY as Bundlex, which converts such data for this reader, takes it.
  out.binary = comtrade::DataFileTypeOf(line) == comtrade::DataFileType::kBinary;
  // The 1999 form's time multiplier, where it is given.
  double multiplier = 0;
  if (next() && ZXcomRealField(line, multiplier) && multiplier > 0 && std::isfinite(multiplier))
    out.timeMultiplier = multiplier;
  return 0;
}

}  // namespace

int ZXcomParseConfig(std::string_view text, ZXcomConfig& out) {
  out = ZXcomConfig{};
  const int rc = ParseLines(text, out);
  // After a format error the lines that follow are not where the form has
  // them: what goes wrong there is the first fault's doing.
  if (out.formatError) ZXreasonRepeat(out.formatFault, rc != 0 ? rc : ZX_ERR_FORMAT);
  return rc;
}
